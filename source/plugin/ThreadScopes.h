#pragma once

namespace OV
{
// Marks the calling thread as doing one kind of work for as long as it lives,
// so code reached from there can tell: inside an audio block, a switch a host
// asks for must neither load nor lock; inside a change of the whole patch (a
// program, a restore, the factory bank), the parameter reports made are the
// plug-in's own, not a host's edits.
class ThreadScope
{
public:
    enum Kind
    {
        audioBlock,
        patchChange,
        numKinds
    };

    explicit ThreadScope (Kind kind) noexcept;
    ~ThreadScope();
    ThreadScope (const ThreadScope&) = delete;
    ThreadScope& operator= (const ThreadScope&) = delete;

    static bool isActive (Kind kind) noexcept;

private:
    const Kind kind;
    const bool outer;
};
} // namespace OV

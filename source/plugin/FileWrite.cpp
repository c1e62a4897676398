#include "plugin/FileWrite.h"

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
 #include <sys/stat.h>
 #include <unistd.h>

 #include <cstdlib>
 #include <memory>
#endif

namespace OV
{
namespace
{
// As many links as the systems Orvel runs on follow before they give up on
// a loop.
constexpr int maxLinks = 32;

#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
juce::String realFolder (const juce::String& path)
{
    std::unique_ptr<char, decltype (&std::free)> resolved (realpath (path.toRawUTF8(), nullptr), &std::free);
    return resolved != nullptr ? juce::String (juce::CharPointer_UTF8 (resolved.get())) : juce::String();
}

// The file at the end of a chain of links, found as the system finds it; none
// for a loop, or when a folder on the way is missing. A link's text is read
// against the folder the link really is in: juce::File joins it to the folder
// it was reached through, so a link holding ".." reached through a linked
// folder would lead somewhere else entirely.
juce::File linkedFile (const juce::File& file)
{
    auto path = file.getFullPathName();
    for (int link = 0; link <= maxLinks; ++link)
    {
        const int slash = path.lastIndexOfChar ('/');
        const auto folder = realFolder (slash > 0 ? path.substring (0, slash) : juce::String ("/"));
        if (folder.isEmpty())
            return {};
        // The root is the one folder whose path already ends in a slash.
        const auto inFolder = (folder == "/" ? juce::String() : folder) + "/";
        const auto at = inFolder + path.substring (slash + 1);

        struct stat info;
        if (lstat (at.toRawUTF8(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return juce::File (at);

        char text[4096];
        const auto length = readlink (at.toRawUTF8(), text, sizeof (text));
        if (length <= 0 || (size_t) length >= sizeof (text))
            return {};
        const auto target = juce::String::fromUTF8 (text, (int) length);
        path = target.startsWithChar ('/') ? target : inFolder + target;
    }
    return {};
}
#else
// The file at the end of a chain of links; none for a loop.
juce::File linkedFile (juce::File file)
{
    for (int link = 0; link < maxLinks && file.isSymbolicLink(); ++link)
    {
        const auto target = file.getLinkedTarget();
        // A link to itself cannot be opened; a file that only counts as a
        // link without leading anywhere (on Windows, one a cloud folder keeps
        // as a placeholder) can, and is written as it is.
        if (target == file)
            return file.exists() ? file : juce::File();
        file = target;
    }
    return file.isSymbolicLink() ? juce::File() : file;
}
#endif

// A new file gets the permissions of the one it replaces (a patch kept
// readable only by its owner stays so). On Windows the replacing call itself
// keeps the old file's attributes.
bool takePermissions (const juce::File& from, const juce::File& to)
{
#if JUCE_LINUX || JUCE_MAC || JUCE_BSD
    struct stat info;
    if (stat (from.getFullPathName().toRawUTF8(), &info) != 0)
        return true; // nothing to replace: the new file keeps the usual ones
    return chmod (to.getFullPathName().toRawUTF8(), info.st_mode & 0777) == 0;
#else
    juce::ignoreUnused (from, to);
    return true;
#endif
}

// A short name of its own in the file's folder. One made from the file's name
// and a suffix, as JUCE's would be, passes the usual limit of 255 bytes for a
// name once the file's own name comes near it, and such a file could then
// never be saved. The random part keeps two instances saving into one folder
// at once apart; the leading dot keeps one a crash leaves behind out of sight
// where that hides files.
juce::File temporaryBeside (const juce::File& target)
{
    const auto name = ".orvel-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt());
    return target.getParentDirectory().getNonexistentChildFile (name, ".tmp", false);
}
} // namespace

bool replaceFileContent (const juce::File& file, const void* data, size_t size)
{
    const auto target = linkedFile (file);
    if (target == juce::File() || target.isDirectory())
        return false;

    juce::TemporaryFile temp (target, temporaryBeside (target));
    {
        juce::FileOutputStream out (temp.getFile());
        // Before the bytes go in, so they are never readable more widely than
        // the old file was.
        if (! out.openedOk() || ! takePermissions (target, temp.getFile()) || ! out.write (data, size))
            return false;
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    return temp.overwriteTargetFileWithTemporary();
}
} // namespace OV

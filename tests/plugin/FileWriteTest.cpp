#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "support/TempFolder.h"

#include <functional>

#if ! JUCE_WINDOWS
 #include <sys/stat.h>
 #include <unistd.h>
#endif

using OV::Test::TempFolder;

namespace
{
// Both saves go through the same writer; each must keep to the player's files.
struct Save
{
    const char* name;
    const char* extension;
    std::function<bool (OrvelProcessor&, const juce::File&)> write;
};

const Save saves[] {
    { "patch", ".orvel", [] (OrvelProcessor& p, const juce::File& f) { return p.savePatchFile (f); } },
    { "bank", ".ovbank", [] (OrvelProcessor& p, const juce::File& f) { return p.saveBankFile (f); } },
};

const juce::String oldText = "kept by the player";

bool holdsASave (const juce::File& file)
{
    return file.existsAsFile() && file.loadFileAsString().startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
}
} // namespace

// A folder where the file should go is never replaced: the save fails, as
// one the player must be told about.
TEST (FileWrite, AFolderAtThePathIsKeptAndTheSaveFails)
{
    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.name);
        TempFolder temp;
        const auto folder = temp.file (juce::String ("Folder") + save.extension);
        ASSERT_TRUE (folder.createDirectory());

        OrvelProcessor p;
        EXPECT_FALSE (save.write (p, folder));
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (p.bankName, "Factory");
        EXPECT_TRUE (p.bankFile.isEmpty());
        // Nothing is left behind beside it either.
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
    }
}

// A name may be as long as the file system allows (255 bytes of UTF-8 on
// most): the temporary file written beside it takes a short name of its own,
// and none is left behind.
TEST (FileWrite, ANameAsLongAsTheFileSystemAllowsIsSaved)
{
    for (const auto& save : saves)
    {
        const juce::String extension (save.extension);
        const auto twoByte = juce::String::fromUTF8 ("\xc3\xa9");
        const int room = 255 - extension.length();
        const juce::String names[] {
            juce::String::repeatedString ("b", 240 - extension.length()) + extension,
            juce::String::repeatedString (twoByte, room / 2) + (room % 2 != 0 ? "x" : "") + extension,
        };
        for (const auto& name : names)
        {
            SCOPED_TRACE (juce::String (save.name) + " " + juce::String (name.getNumBytesAsUTF8()) + " bytes");
            TempFolder temp;
            const auto file = temp.file (name);
            // Written in place: JUCE's own temporary name would not fit.
            ASSERT_TRUE (file.appendText (oldText));

            OrvelProcessor p;
            EXPECT_TRUE (save.write (p, file));
            EXPECT_TRUE (holdsASave (file));
            EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 1);
        }
    }
}

#if ! JUCE_WINDOWS
// A player who keeps patches elsewhere and links to them saves into the file
// the link leads to; the link stays a link.
TEST (FileWrite, ASymbolicLinkIsWrittenThrough)
{
    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.name);
        TempFolder temp;
        const auto kept = temp.file ("kept");
        ASSERT_TRUE (kept.createDirectory());
        const auto real = kept.getChildFile (juce::String ("Real") + save.extension);
        ASSERT_TRUE (real.replaceWithText (oldText));
        const auto folder = kept.getChildFile ("Folder");
        ASSERT_TRUE (folder.createDirectory());

        // Each link's name and where it points, relative to its folder.
        const std::pair<const char*, juce::String> links[] {
            { "Link", "kept/Real" },        { "Link to link", "Link" }, { "Ahead", "kept/New" },
            { "To folder", "kept/Folder" }, { "Loop", "Loop" },         { "Circle", "Round" },
            { "Round", "Circle" },
        };
        for (const auto& [name, pointsTo] : links)
        {
            const auto target = pointsTo + (pointsTo.endsWith ("Folder") ? "" : save.extension);
            const auto link = temp.file (name + juce::String (save.extension));
            ASSERT_EQ (symlink (target.toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
        }

        struct Case
        {
            const char* link;
            juce::File written; // none when the save must fail
        };
        const Case cases[] {
            { "Link", real },
            { "Link to link", real },
            { "Ahead", kept.getChildFile (juce::String ("New") + save.extension) },
            { "To folder", {} },
            { "Loop", {} },
            { "Circle", {} },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.link);
            const auto link = temp.file (c.link + juce::String (save.extension));
            ASSERT_TRUE (real.replaceWithText (oldText)); // so each write through it shows
            OrvelProcessor p;
            EXPECT_EQ (save.write (p, link), c.written != juce::File());
            EXPECT_TRUE (link.isSymbolicLink());
            if (c.written != juce::File())
            {
                EXPECT_TRUE (holdsASave (c.written));
            }
        }
        // The failed saves leave nothing behind: the files are the links,
        // the real one, the one made through a link and the folder.
        EXPECT_TRUE (folder.isDirectory());
        EXPECT_EQ (kept.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 8);
    }
}

// A folder reached through a link is the folder the link leads to, and a
// link in it is read from there, as the system reads it: "../target" in
// store/inner, opened as via/link, is store/target, never a file beside via.
TEST (FileWrite, LinksAreFollowedFromTheFolderTheyReallyAreIn)
{
    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.name);
        const juce::String extension (save.extension);
        TempFolder temp;
        const auto inner = temp.file ("store/inner");
        ASSERT_TRUE (inner.createDirectory());
        for (const auto* name : { "store/target", "target", "store/inner/plain" })
            ASSERT_TRUE (temp.file (name + extension).replaceWithText (oldText));
        ASSERT_EQ (symlink (("../target" + extension).toRawUTF8(),
                            inner.getChildFile ("link" + extension).getFullPathName().toRawUTF8()),
                   0);
        ASSERT_EQ (symlink ("store/inner", temp.file ("via").getFullPathName().toRawUTF8()), 0);

        struct Case
        {
            const char* opened;
            const char* written;
        };
        const Case cases[] {
            { "via/link", "store/target" },
            { "via/plain", "store/inner/plain" },
            { "via/new", "store/inner/new" },
        };
        for (const auto& c : cases)
        {
            SCOPED_TRACE (c.opened);
            OrvelProcessor p;
            EXPECT_TRUE (save.write (p, temp.file (c.opened + extension)));
            EXPECT_TRUE (holdsASave (temp.file (c.written + extension)));
        }
        EXPECT_EQ (temp.file ("target" + extension).loadFileAsString(), oldText);
        EXPECT_TRUE (inner.getChildFile ("link" + extension).isSymbolicLink());
        // Nothing else was made on the way: store holds inner and target,
        // inner the link, the plain file and the new one.
        EXPECT_EQ (temp.file ("store").getNumberOfChildFiles (juce::File::findFilesAndDirectories), 2);
        EXPECT_EQ (inner.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
        EXPECT_EQ (temp.folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 3);
    }
}

// A file kept private stays private when a save replaces it.
TEST (FileWrite, AReplacedFileKeepsItsPermissions)
{
    for (const auto& save : saves)
        for (const mode_t mode : { 0600u, 0640u, 0604u })
        {
            SCOPED_TRACE (testing::Message() << save.name << " 0" << std::oct << mode);
            TempFolder temp;
            const auto file = temp.file (juce::String ("Private") + save.extension);
            ASSERT_TRUE (file.replaceWithText (oldText));
            ASSERT_EQ (chmod (file.getFullPathName().toRawUTF8(), mode), 0);

            OrvelProcessor p;
            ASSERT_TRUE (save.write (p, file));
            EXPECT_TRUE (holdsASave (file));
            struct stat info;
            ASSERT_EQ (stat (file.getFullPathName().toRawUTF8(), &info), 0);
            EXPECT_EQ (info.st_mode & 0777, mode);
        }
}
#endif

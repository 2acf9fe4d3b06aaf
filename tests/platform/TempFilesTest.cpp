// Temporary files: a unique name with the caller's prefix in the given
// folder, the file created empty and kept; a missing or unwritable folder
// gives no name.

#include "platform/TempFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <set>
#include <sys/stat.h>
#include <unistd.h>

using namespace vexa;

TEST(TempFiles, UniqueEmptyFilesWithThePrefixInTheFolder)
{
    QTemporaryDir dir;
    const std::string folder = QFile::encodeName(dir.path()).toStdString();
    std::set<std::string> names;
    // Each prefix comes twice, and the first round's files are kept. The third and fourth calls
    // therefore meet an earlier file with the same prefix, and the set's insert fails if a path is
    // handed out again.
    for (const char* prefix : {"QAZ", "~QA", "QAZ", "~QA"}) {
        SCOPED_TRACE(prefix);
        const std::string path = createTempFile(folder, prefix);
        ASSERT_FALSE(path.empty());
        const QFileInfo info(QFile::decodeName(QByteArray::fromStdString(path)));
        EXPECT_TRUE(info.exists());
        EXPECT_EQ(info.size(), 0);
        EXPECT_EQ(info.absolutePath(), QDir(dir.path()).absolutePath());
        EXPECT_TRUE(info.fileName().startsWith(prefix));
        EXPECT_TRUE(info.fileName().endsWith(".tmp"));
        EXPECT_TRUE(names.insert(path).second) << path;
    }
}

TEST(TempFiles, NoNameWhereNoFileCanBeMade)
{
    QTemporaryDir dir;
    const std::string missing = QFile::encodeName(dir.path() + "/gone").toStdString();
    EXPECT_EQ(createTempFile(missing, "QAZ"), "");
    // An empty folder name gives no name either; it does not fall back to another folder.
    EXPECT_EQ(createTempFile("", "QAZ"), "");
    if (geteuid() != 0) { // root writes into a read-only folder
        // Mode 0500 lets the owner list and enter the folder but not add an entry, so here the
        // folder exists and only the creation fails.
        ASSERT_EQ(chmod(QFile::encodeName(dir.path()).constData(), 0500), 0);
        EXPECT_EQ(createTempFile(QFile::encodeName(dir.path()).toStdString(), "QAZ"), "");
        // Write permission comes back before QTemporaryDir removes the folder, since deleting an
        // entry needs it.
        chmod(QFile::encodeName(dir.path()).constData(), 0700);
    }
}

TEST(TempFiles, TempFolderIsTheSystemsAndExists)
{
    const QString folder = QFile::decodeName(QByteArray::fromStdString(tempFolder()));
    EXPECT_TRUE(QDir(folder).exists());
    // Checked by itself because QDir::absolutePath drops a trailing slash, so the comparison below
    // would not notice one.
    EXPECT_FALSE(folder.endsWith('/'));
    EXPECT_EQ(QDir(folder).absolutePath(), QDir(QDir::tempPath()).absolutePath());
}

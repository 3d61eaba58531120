// The temporary files of files in progress: which of them a start removes.
#include "TransferFile.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

TEST(TransferFile, StartRemovesTheLeftoversOfAClientThatEndedButNothingElse) {
    TestFolder folder;
    const TTransferFile inProgress(folder.Path()); // a client still running holds it
    const AnsiString held = inProgress.TemporaryName().substr(folder.Path().size());
    const struct {
        AnsiString Name;
        bool Removed;
    } files[] = {
        {TransferFilePrefix + "4242-7", true},
        {"~RECEIVING-4242-8", true},
        {"train.db", false},
        {"a" + TransferFilePrefix + "1-1", false},
    };
    for (const auto& file : files)
        folder.Write(file.Name, "bytes");

    RemoveLeftoverTransferFiles(folder.Path());

    for (const auto& file : files)
        EXPECT_EQ(folder.Exists(file.Name), !file.Removed) << file.Name;
    EXPECT_TRUE(folder.Exists(held)) << "held by a running client";
}

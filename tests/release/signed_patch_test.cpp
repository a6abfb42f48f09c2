// The signed release made by make sign (tests/release/sign_test.sh leaves it
// in <build>\tests\<RELEASE_UNDER_TEST>) is still the whole installer: driven
// as a person would, it patches the default folder with the embedded
// payloads and exits with 1.
#include "tests/patch/installer_session.h"

#include "res/resource.h"
#include "tests/support/file_bytes.h"
#include "tests/support/test_paths.h"

namespace {

std::string SignedReleasePath()
{
    return TestBuildDir() + "\\tests\\" RELEASE_UNDER_TEST "\\patch.exe";
}

class SignedRelease : public InstallerSession {};

TEST_F(SignedRelease, PerformsAWholePatch)
{
    ASSERT_TRUE(PathPresent(SignedReleasePath())) << SignedReleasePath() << " (made by make sign)";
    ASSERT_NO_FATAL_FAILURE(MakeDefaultFolderWithOlderFiles());
    ASSERT_NO_FATAL_FAILURE(Launch(SignedReleasePath()));
    EXPECT_EQ(IdleView().Text(), Current().Text());

    ASSERT_TRUE(PressButton(dialog, IDOK));
    ASSERT_NO_FATAL_FAILURE(ExpectCompletion(DefaultFolder, "release"));
    ExpectPayloadsIn(DefaultFolder, "system.xp3,system.xp3.sig");
    ExitWithCode1();
}

}  // namespace

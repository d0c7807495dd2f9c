// SPDX-License-Identifier: MIT
// The user's configuration folder, and making folders.
#include "win/win.h"

#include "test_files.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>

#include <gtest/gtest.h>

namespace {

// The returned lookup answers from a fixed map instead of the process environment, and gives
// nullptr for any name the map lacks. The map is moved into the lambda, so the c_str pointers it
// hands out stay valid as long as the lookup lives.
win::Environment EnvironmentOf(std::map<std::string, std::string> variables) {
    return [variables = std::move(variables)](const char* name) -> const char* {
        auto found = variables.find(name);
        return found == variables.end() ? nullptr : found->second.c_str();
    };
}

// The home folder of the real uid, taken from the user database, or empty when that uid has no
// entry.
std::string AccountHome() {
    const passwd* entry = getpwuid(getuid());
    return entry ? entry->pw_dir : "";
}

}  // namespace

// An absolute XDG_CONFIG_HOME is used, with any run of trailing slashes collapsed to one. A
// relative or empty one is ignored in favour of HOME plus .config. A relative or missing HOME
// falls back to the account's home in the user database.
TEST(Places, TheUserConfigFolderFollowsXdgConfigHomeThenTheHome) {
    const std::string account = AccountHome();
    // An empty account home would make the fallback cases expect /.config/, which is also the
    // answer when no home is known at all, so a wrong fallback could pass unnoticed.
    ASSERT_FALSE(account.empty()) << "the test's user has no home folder in the user database";
    struct Case {
        const char* name;
        std::map<std::string, std::string> variables;
        std::string expected;
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME", {{"XDG_CONFIG_HOME", "/x/conf"}, {"HOME", "/home/u"}}, "/x/conf/"},
        {"with a trailing slash", {{"XDG_CONFIG_HOME", "/x/conf/"}, {"HOME", "/home/u"}}, "/x/conf/"},
        {"with two", {{"XDG_CONFIG_HOME", "/x/conf//"}, {"HOME", "/home/u"}}, "/x/conf/"},
        {"the root", {{"XDG_CONFIG_HOME", "/"}, {"HOME", "/home/u"}}, "/"},
        {"a relative XDG_CONFIG_HOME does not count", {{"XDG_CONFIG_HOME", "conf"}, {"HOME", "/home/u"}},
         "/home/u/.config/"},
        {"nor does an empty one", {{"XDG_CONFIG_HOME", ""}, {"HOME", "/home/u"}}, "/home/u/.config/"},
        {"HOME alone", {{"HOME", "/home/u/"}}, "/home/u/.config/"},
        {"a relative HOME gives the account's home", {{"HOME", "u"}}, account + "/.config/"},
        {"no HOME gives the account's home", {}, account + "/.config/"},
        {"a home of / has no double slash", {{"HOME", "/"}}, "/.config/"},
    };
    for (const Case& c : cases) {
        // Labels each failure with the case it came from.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(win::UserConfigFolder(EnvironmentOf(c.variables)), c.expected);
    }
}

// Only the super-user can setuid to an id with no account. The change happens inside the
// EXPECT_EXIT child, so the test process keeps its uid. Exit code 1 means setuid failed, 2 means a
// wrong folder and 0 means /.config/.
TEST(Places, AUserWithoutAnyHomeGetsTheRootsConfigFolder) {
    if (geteuid() != 0) GTEST_SKIP() << "needs the super-user, to become a user with no account";
    uid_t stranger = 54321;
    // If uid 54321 had an entry, the child would get that account's home instead.
    ASSERT_EQ(getpwuid(stranger), nullptr) << "uid " << stranger << " has an account here";
    EXPECT_EXIT(
        {
            if (setuid(stranger) != 0) std::_Exit(1);
            std::_Exit(win::UserConfigFolder(EnvironmentOf({})) == "/.config/" ? 0 : 2);
        },
        ::testing::ExitedWithCode(0), "");
}

// Every missing level of the path is made with permission bits 0700. A folder that already exists
// counts as success. A path that is a file, or lies under a file, fails and leaves the file's
// contents alone.
TEST(Places, CreateFoldersMakesEachMissingFolderForItsUserAlone) {
    sim::TempDir root;
    ASSERT_TRUE(win::CreateFolders(root / "a/b/c/"));
    for (const char* folder : {"a", "a/b", "a/b/c"}) {
        SCOPED_TRACE(folder);
        struct stat info{};
        ASSERT_EQ(stat((root / folder).c_str(), &info), 0);
        EXPECT_TRUE(S_ISDIR(info.st_mode));
        // Masking with 0777 drops the type bits, so only the permission bits are compared.
        EXPECT_EQ(info.st_mode & 0777, 0700u);
    }
    EXPECT_TRUE(win::CreateFolders(root / "a/b")) << "an existing folder is fine";

    sim::WriteFile(root / "file", "keep");
    EXPECT_FALSE(win::CreateFolders(root / "file"));
    EXPECT_FALSE(win::CreateFolders(root / "file/below"));
    EXPECT_EQ(sim::ReadFile(root / "file"), "keep");
}

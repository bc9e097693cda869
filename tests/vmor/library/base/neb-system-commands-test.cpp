// Users, groups, identities and shell commands; cp and df as the file
// services run them.
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <vector>

#include "neb-arraylistbase.h"
#include "neb-cmdlineexception.h"
#include "neb-defaulttrace.h"
#include "neb-file.h"
#include "neb-illegalparameterexception.h"
#include "neb-listbase.h"
#include "neb-process.h"
#include "neb-system.h"
#include "system-test-support.h"

using namespace systest;

namespace {

class CommandsTest : public ::testing::Test {
protected:
    void SetUp() override { initMessages(); }
};

std::vector<std::vector<std::string>> rows(const NEB_Collection<NEB_ArrayList<NEB_CString>>& m) {
    std::vector<std::vector<std::string>> out;
    NEB_UnsafeCollectionIterator<NEB_ArrayList<NEB_CString>> it(m, true);
    while (it.next())
        out.push_back(items(it.valueRef()));
    return out;
}

// --- Users, groups, identities ------------------------------------------------

TEST_F(CommandsTest, UserAndGroupLookups) {
    EXPECT_EQ(0, NEB_System::getUidForUser("root"));
    EXPECT_TRUE(NEB_System::userExists("root"));
    EXPECT_EQ(0, NEB_System::getGidForUid(0));
    EXPECT_EQ("/root", str(NEB_System::getHomeDirForUser(NEB_WString("root"))));
    EXPECT_EQ("root", str(NEB_System::getGroupNameForUser("root")));
    // Unknown names and ids are answers.
    EXPECT_EQ(-1, NEB_System::getUidForUser("no-such-user-here"));
    EXPECT_FALSE(NEB_System::userExists("no-such-user-here"));
    EXPECT_EQ(-1, NEB_System::getGidForUid(3999999u));
    EXPECT_EQ("", str(NEB_System::getHomeDirForUser(NEB_WString("no-such-user-here"))));
    EXPECT_EQ("", str(NEB_System::getGroupNameForUser("no-such-user-here")));
}

TEST_F(CommandsTest, IdentityChangesTheSystemRefuses) {
    EXPECT_CHILD_PASSES(inChild([]() -> std::string {
        if (!isRoot())
            return skipped("needs root to leave it");
        Report r;
        // Ending with an effective id other than 0 counts as a failure too.
        if (::setreuid(65534, 0) != 0)
            return "setreuid failed";
        try {
            NEB_System::setreuid(65534, 65534);
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            CHILD_EXPECT(r, e.getMsgNumber() == 6911) << messageOf(e);
            CHILD_EXPECT(r, messageOf(e).find("to 65534 and 0") != std::string::npos)
                << messageOf(e);
        }
        try {
            NEB_System::setuid(0);
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            CHILD_EXPECT(r, messageOf(e).find("RNV6910E: The user id cannot be set to 0: error " +
                                              std::to_string(EPERM)) == 0)
                << messageOf(e);
        }
        CHILD_EXPECT(r, ::getuid() == 65534 && ::geteuid() == 65534);
        return r.result();
    }));
}

TEST_F(CommandsTest, ShellPrefixByIdentity) {
    struct {
        uid_t real, effective;
        const char* user;
        const char* prefix; // null: refused
    } cases[] = {
        {1000, 1000, "root", "/bin/sh -c "},
        {0, 0, "", "/bin/sh -c "},
        {0, 0, "root", "/bin/su - 'root' -c "},
        {65534, 0, "", "/bin/su - 'nobody' -c "},
        // Root acting for a user: the command runs as that user, not as root.
        {0, 65534, "", "/bin/su - 'nobody' -c "},
        {0, 65534, "root", "/bin/su - 'root' -c "},
        // Neither id is root's: su would ask for a password, nothing switches.
        {65534, 1000, "", "/bin/sh -c "},
        {65534, 1000, "root", "/bin/sh -c "},
        {0, 0, "o'hara", "/bin/su - 'o'\\''hara' -c "},
        {0, 0, "-c", nullptr}, // would be an option of su
    };
    for (const auto& c : cases) {
        EXPECT_CHILD_PASSES(inChild([&]() -> std::string {
            if (!isRoot())
                return skipped("needs root to set the user ids");
            if (::setreuid(c.real, c.effective) != 0)
                return "setreuid failed";
            try {
                std::string prefix = str(NEB_System::getShellPrefix(c.user));
                if (c.prefix == nullptr)
                    return "no exception for " + std::string(c.user);
                return prefix == c.prefix ? "" : "prefix " + prefix + " for " + c.user;
            } catch (const NEB_IllegalParameterException& e) {
                return c.prefix == nullptr ? "" : "refused: " + messageOf(e);
            }
        }));
    }
}

// --- Commands --------------------------------------------------------------------

TEST_F(CommandsTest, CommandsRunAsWrittenAndAppendTheirOutput) {
    NEB_CString output("before|");
    EXPECT_EQ(0, NEB_System::executeSysCommand("echo \"it's\" 'a  b'", output, "", false));
    EXPECT_EQ("before|it's a  b\n", str(output));

    NEB_CString lang;
    EXPECT_EQ(0, NEB_System::executeSysCommand("printenv LANG", lang, "", true));
    EXPECT_EQ("C\n", str(lang));

    NEB_CString failed;
    EXPECT_EQ(4, NEB_System::executeSysCommand("echo out; exit 4", failed, "", false));
    EXPECT_EQ("out\n", str(failed));
    try {
        NEB_CString out;
        NEB_System::executeSysCommandEvaluateRc("echo out; exit 4", out, "", false);
        ADD_FAILURE() << "no exception";
    } catch (const NEB_Exception& e) {
        EXPECT_EQ(1220, e.getMsgNumber());
        EXPECT_NE(std::string::npos, messageOf(e).find("\"echo out; exit 4\"")) << messageOf(e);
        EXPECT_NE(std::string::npos, messageOf(e).find("output was: out\n")) << messageOf(e);
    }
    NEB_CString none;
    EXPECT_NO_THROW(NEB_System::executeSysCommandEvaluateRc("true", none, "", false));

    EXPECT_EQ(3, NEB_System::executeWithSystem("exit 3"));
    EXPECT_EQ(9, NEB_System::executeWithSystem("kill -9 $$"));
    EXPECT_EQ(3, NEB_System::executeWithPopen("exit 3"));
    // Its standard input is at its end at once.
    EXPECT_EQ(5, NEB_System::executeWithPopen("read line || exit 5"));
}

TEST_F(CommandsTest, ProcessesThatAreNotRootRunCommandsWithTheirOwnIds) {
    EXPECT_CHILD_PASSES(inChild([]() -> std::string {
        if (!isRoot())
            return skipped("needs root to set the user ids");
        // No terminal: an su that asked for a password would fail at once.
        const int none = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (::setsid() < 0 || none < 0 || ::dup2(none, 0) != 0)
            return "cannot leave the terminal";
        if (::setreuid(65534, 1000) != 0)
            return "setreuid failed";
        Report r;
        for (const char* user : {"", "root"}) {
            NEB_CString output;
            const int rc = NEB_System::executeSysCommand("id -u", output, user, false);
            CHILD_EXPECT(r, rc == 0) << user << ": " << rc;
            // The shell may drop the effective id, never take another.
            CHILD_EXPECT(r, str(output) == "65534\n" || str(output) == "1000\n")
                << user << ": " << str(output);
            CHILD_EXPECT(r, ::getuid() == 65534 && ::geteuid() == 1000)
                << user << ": " << ::getuid() << "/" << ::geteuid();
        }
        return r.result();
    }));
}

TEST_F(CommandsTest, SecretsAreMaskedInWhatIsShown) {
    struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"user=a,password=x", "user=a,password=***"},
        {"password=x,uid=0,ro", "password=***,uid=0,ro"},
        {"PASS=x,Key=y,TOKEN=z,pwd=w,secret=v", "PASS=***,Key=***,TOKEN=***,pwd=***,secret=***"},
        {"sec=ntlmssp,credentials=/root/.smb,vers=3", "sec=ntlmssp,credentials=***,vers=3"},
        {"cred=/root/c", "cred=***"},
        // Two commas stand for one inside the value.
        {"password=a,,b,uid=0", "password=***,uid=0"},
        // A shell command line: quotes are followed, and put back.
        {"/bin/mount -o 'user=a,password=x,ro' -- 'src' '/mnt'",
         "/bin/mount -o 'user=a,password=***,ro' -- 'src' '/mnt'"},
        {"/bin/mount -o 'password=it'\\''s a,ro' -- src", "/bin/mount -o 'password=***,ro' -- src"},
        {"cmd \"password=a b\" next", "cmd \"password=***\" next"},
        {"cmd password=a\\ b next", "cmd password=*** next"},
        {"cmd password='a b' next", "cmd password=*** next"},
        {"cmd password='a b'c,d next", "cmd password=***,d next"},
        // Long options take the rest of their word; "--name value" the next word.
        {"tool --password=a,b,c --other", "tool --password=*** --other"},
        {"tool -token=a,b", "tool -token=***"},
        {"tool --token  'a b' --other", "tool --token  *** --other"},
        {"openssl rsa -passin pass:hunter2 -in k", "openssl rsa -passin pass:*** -in k"},
        {"KEY=x cmd; TOKEN=y", "KEY=*** cmd; TOKEN=***"},
        {"token=a;echo hi|cat", "token=***;echo hi|cat"},
        // A name is secret when it contains password, passwd, secret, token or
        // cred, or when one of its words (split at - and _) is pass, pwd or key.
        {"PGPASSWORD=S3cret MYSQL_PWD=S3cret AWS_SECRET_ACCESS_KEY=S3cret cmd",
         "PGPASSWORD=*** MYSQL_PWD=*** AWS_SECRET_ACCESS_KEY=*** cmd"},
        {"tool --api-key=S3cret --client-secret S3cret --passwd=S3cret --key-file /k",
         "tool --api-key=*** --client-secret *** --passwd=*** --key-file ***"},
        {"monkey=x,keyring=y,passwd=z,mypassword=w",
         "monkey=x,keyring=y,passwd=***,mypassword=***"},
        {"tool --passive x keyboard=1 -pS3cret -p S3cret",
         "tool --passive x keyboard=1 -pS3cret -p S3cret"},
        // Every form holds for words quoted as quoteShellWord quotes them, and
        // a value ends where the shell's word ends.
        {"tool '--password' 'x' \"--token\" \"y z\" next",
         "tool '--password' *** \"--token\" *** next"},
        {"(--password=x) --token=y>out <in", "(--password=***) --token=***>out <in"},
        {"password = S3cret; key = 'a b' x", "password = ***; key = *** x"},
        {"tool --opt=password=x --opt2=\"token=y\"",
         "tool --opt=password=*** --opt2=\"token=***\""},
        {"curl -d '{\"password\":\"S3cret\", \"token\": \"a\\\"b\", \"n\":1}' u",
         "curl -d '{\"password\":\"***\", \"token\": \"***\", \"n\":1}' u"},
        // The password part of a user name, of the word after -U or -u, and of
        // a URL's user information.
        {"mount -o username=backup%S3cret,sec=ntlm,user=DOM/admin%S3cret //h/s /m",
         "mount -o username=backup%***,sec=ntlm,user=DOM/admin%*** //h/s /m"},
        {"smbclient -U 'admin%S3cret' //h/s; curl -u a:S3cret https://b:S3cret@host/p",
         "smbclient -U 'admin%***' //h/s; curl -u a:*** https://b:***@host/p"},
        {"curl 'ftp://b:c@d' -u alice user=alice http://a@h/x:y@z",
         "curl 'ftp://b:***@d' -u alice user=alice http://a@h/x:y@z"},
        {"-o url=https://h,password=x,ro", "-o url=https://h,password=***,ro"},
        // An option list glued to -o.
        {"mount -opassword=S3cret,ro -okey=k,user=a%b src",
         "mount -opassword=***,ro -okey=***,user=a%*** src"},
        // Names without a value.
        {"cd /tmp; pwd; echo password key --token", "cd /tmp; pwd; echo password key --token"},
        {"password=,uid=0 password=", "password=,uid=0 password="},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.shown, str(NEB_System::maskSecrets(c.text))) << c.text;
        // What is shown may be shown again.
        EXPECT_EQ(c.shown, str(NEB_System::maskSecrets(c.shown))) << c.shown;
    }
}

TEST_F(CommandsTest, SecretsStayOutOfTracesAndMessagesButReachTheCommand) {
    TempDir dir;
    const std::string file = dir / "got";
    EXPECT_EQ("", inChild([&] {
                  Report r;
                  std::ostringstream trace;
                  NEB_DefaultTrace::setStream(&trace, false);
                  NEB_DefaultTrace::setFlags(NEB_DefaultTrace::APPLICATION_MAX);
                  const std::string command =
                      "printf %s 'user=a,password=hunter2' > '" + file + "'; exit 3";
                  NEB_CString output;
                  try {
                      NEB_System::executeSysCommandEvaluateRc(command.c_str(), output, "", false);
                      r.fail("no exception", __LINE__);
                  } catch (const NEB_Exception& e) {
                      const std::string m = messageOf(e);
                      CHILD_EXPECT(r, e.getMsgNumber() == 1220) << m;
                      CHILD_EXPECT(r, m.find("'user=a,password=***'") != std::string::npos) << m;
                      CHILD_EXPECT(r, m.find("hunter2") == std::string::npos) << m;
                  }
                  NEB_DefaultTrace::stop();
                  CHILD_EXPECT(r, readFile(file) == "user=a,password=hunter2") << readFile(file);
                  const std::string text = trace.str();
                  CHILD_EXPECT(r, text.find("password=***") != std::string::npos) << text;
                  CHILD_EXPECT(r, text.find("hunter2") == std::string::npos) << text;
                  return r.result();
              }));
}

TEST_F(CommandsTest, AUserNameBeginningWithADashNeverReachesSu) {
    EXPECT_CHILD_PASSES(inChild([]() -> std::string {
        if (!isRoot())
            return skipped("only root runs commands through su");
        Report r;
        NEB_CString output;
        try {
            NEB_System::executeSysCommand("touch /nonexistent-marker", output, "-c", false);
            r.fail("no exception", __LINE__);
        } catch (const NEB_IllegalParameterException& e) {
            CHILD_EXPECT(r, str(e.getParameter()) == "-c") << str(e.getParameter());
        }
        return r.result();
    }));
}

TEST_F(CommandsTest, VariableNamesThatAreNoPlainShellNamesAreRefused) {
    for (const char* name : {"A B", "1A", "", "A-B", "A;B", "A$B", "A'B"}) {
        NEB_CString output("unchanged");
        try {
            NEB_System::getEnvForUser(name, output, "", false);
            ADD_FAILURE() << "no exception for '" << name << "'";
        } catch (const NEB_IllegalParameterException& e) {
            EXPECT_EQ(name, str(e.getParameter()));
        }
        EXPECT_EQ("unchanged", str(output));
    }
}

TEST_F(CommandsTest, ParsedTables) {
    struct {
        const char* text;
        const char* separator;
        bool onlyMatching;
        std::vector<std::vector<std::string>> rows;
    } cases[] = {
        {"a:b\n\nc::d\n", ":", false, {{"a", "b"}, {"c", "", "d"}}},
        {"a:b\nplain\n", ":", true, {{"a", "b"}}},
        {"a:b\nplain\n", ":", false, {{"a", "b"}, {"plain"}}},
        {"a:\n:b", ":", false, {{"a"}, {"", "b"}}},
        {"x -> y -> z", " -> ", false, {{"x", "y", "z"}}},
        {"", ":", false, {}},
    };
    for (const auto& c : cases) {
        NEB_List<NEB_ArrayList<NEB_CString>> matrix;
        NEB_System::parseStringMatrix(c.text, c.separator, matrix, c.onlyMatching);
        EXPECT_EQ(c.rows, rows(matrix)) << c.text;
    }
}

TEST_F(CommandsTest, CommandsForRootParsedIntoATable) {
    EXPECT_CHILD_PASSES(inChild([]() -> std::string {
        if (!isRoot() || ::access("/bin/su", X_OK) != 0)
            return skipped("needs root and /bin/su");
        Report r;
        NEB_List<NEB_ArrayList<NEB_CString>> matrix;
        // LANG=C stands before the command, so it is set for its first part.
        NEB_System::executeAndParseResults("printenv LANG; printf 'a:b\\n'", ":", matrix, false);
        CHILD_EXPECT(r, rows(matrix) == (std::vector<std::vector<std::string>>{{"C"}, {"a", "b"}}));
        try {
            NEB_System::executeAndParseResults("echo partial; exit 6 # token=t0k3n", ":", matrix,
                                               false);
            r.fail("no exception", __LINE__);
        } catch (const NEB_CmdlineException& e) {
            CHILD_EXPECT(r, e.getRc() == 6) << e.getRc();
            CHILD_EXPECT(r, str(e.getOutput()) == "partial\n") << str(e.getOutput());
            CHILD_EXPECT(r, str(e.getCommand()) == "echo partial; exit 6 # token=***")
                << str(e.getCommand());
            CHILD_EXPECT(r, messageOf(e).find("t0k3n") == std::string::npos) << messageOf(e);
        }
        CHILD_EXPECT(r, NEB_System::flushFileSystems() == 0);
        return r.result();
    }));
}

TEST_F(CommandsTest, IdentitiesAreRestoredWhenNoPipeOpens) {
    EXPECT_CHILD_PASSES(inChild([]() -> std::string {
        if (!isRoot())
            return skipped("needs root to set the user ids");
        Report r;
        if (::setreuid(65534, 0) != 0)
            return "setreuid failed";
        NEB_CString output;
        for (int call = 0; call < 2; ++call) {
            try {
                withoutDescriptors([&] {
                    if (call == 0)
                        NEB_System::executeSysCommand("true", output, "root", false);
                    else
                        NEB_System::getEnvForUser("HOME", output, "root", false);
                });
                r.fail("no exception", __LINE__) << call;
            } catch (const NEB_Process::Exception&) {
            }
            CHILD_EXPECT(r, ::getuid() == 65534 && ::geteuid() == 0)
                << call << ": " << ::getuid() << "/" << ::geteuid();
        }
        int rc = 0;
        withoutDescriptors([&] { rc = NEB_System::executeWithPopen("true"); });
        CHILD_EXPECT(r, rc == -1) << rc;
        return r.result();
    }));
}

// --- The su path, against test users ------------------------------------------

// Two users that exist only in a private mount namespace, through copies of
// the user, group and password databases bound over the system's: a noisy
// one whose login prints text, sets NEB_VALUE to a value of two lines with a
// "NEB_VALUE=" of its own, and prints decoy lines of that name before the
// command and when its shell ends; and a quiet one in two groups.
std::string withTestUsers(const TempDir& dir, const std::function<std::string()>& fn) {
    return inNamespaces(CLONE_NEWNS, [&]() -> std::string {
        if (!isRoot() || ::access("/bin/su", X_OK) != 0)
            return skipped("needs root and /bin/su");
        const std::string noisyHome = dir / "noisy", quietHome = dir / "quiet";
        ::mkdir(noisyHome.c_str(), 0755);
        ::mkdir(quietHome.c_str(), 0755);
        writeFile(noisyHome + "/.profile", "echo noise from the profile\n"
                                           "echo NEB_VALUE=decoy\n"
                                           "trap 'echo NEB_VALUE=late' EXIT\n"
                                           "NEB_VALUE='a=b *\n"
                                           "NEB_VALUE=inner'; export NEB_VALUE\n");
        if (::chown(noisyHome.c_str(), 4242, 4242) != 0 ||
            ::chown(quietHome.c_str(), 4243, 4243) != 0)
            return "chown of the homes failed";
        struct {
            const char* name;
            std::string added;
        } files[] = {
            {"passwd", "nebnoisy:x:4242:4242::" + noisyHome + ":/bin/sh\n" +
                           "nebquiet:x:4243:4243::" + quietHome + ":/bin/sh\n"},
            {"group", "nebnoisy:x:4242:\nnebquiet:x:4243:\nnebextra:x:4244:nebquiet\n"},
            {"shadow", "nebnoisy:*:19000:0:99999:7:::\nnebquiet:*:19000:0:99999:7:::\n"},
        };
        for (const auto& f : files) {
            const std::string system = std::string("/etc/") + f.name, copy = dir / f.name;
            writeFile(copy, readFile(system) + f.added, 0644);
            if (::mount(copy.c_str(), system.c_str(), nullptr, MS_BIND, nullptr) != 0)
                return "cannot bind " + copy + ": " + std::strerror(errno);
        }
        return fn();
    });
}

TEST_F(CommandsTest, CommandsAsAnotherUserThroughSu) {
    TempDir dir;
    EXPECT_CHILD_PASSES(withTestUsers(dir, [] {
        Report r;
        CHILD_EXPECT(r, NEB_System::getUidForUser("nebquiet") == 4243);
        CHILD_EXPECT(r, str(NEB_System::getShellPrefix("nebnoisy")) == "/bin/su - 'nebnoisy' -c ");

        NEB_CString value;
        CHILD_EXPECT(r, NEB_System::getEnvForUser("NEB_VALUE", value, "nebnoisy", false) == 0);
        CHILD_EXPECT(r, str(value) == "a=b *\nNEB_VALUE=inner\n") << "[" << str(value) << "]";
        NEB_CString unset("x");
        NEB_System::getEnvForUser("NEB_UNSET_HERE", unset, "nebnoisy", true);
        CHILD_EXPECT(r, str(unset) == "x\n") << "[" << str(unset) << "]";

        NEB_CString id;
        CHILD_EXPECT(r, NEB_System::executeSysCommand("id -u", id, "nebnoisy", false) == 0);
        CHILD_EXPECT(r,
                     str(id) == "noise from the profile\nNEB_VALUE=decoy\n4242\nNEB_VALUE=late\n")
            << str(id);

        // Root acting for a user with no user named: the command is the
        // user's, never root's.
        if (::seteuid(4243) != 0)
            return std::string("seteuid failed");
        NEB_CString asUser;
        CHILD_EXPECT(r, NEB_System::executeSysCommand("id -u", asUser, "", false) == 0);
        CHILD_EXPECT(r, str(asUser) == "4243\n") << str(asUser);
        CHILD_EXPECT(r, ::getuid() == 0 && ::geteuid() == 4243);
        if (::seteuid(0) != 0)
            return std::string("seteuid back failed");

        CHILD_EXPECT(r, items(NEB_System::getGroupsForUser("nebquiet")) ==
                            (std::vector<std::string>{"nebquiet", "nebextra"}));
        try {
            NEB_System::getGroupsForUser("no-such-user-here");
            r.fail("no exception", __LINE__);
        } catch (const NEB_Exception& e) {
            CHILD_EXPECT(r, e.getMsgNumber() == 1220) << messageOf(e);
        }
        return r.result();
    }));
}

// --- cp and df, and names that look like options ---------------------------------

// A directory with cp and df that record their arguments, first on PATH.
struct FakeCommands {
    TempDir dir;
    std::string record = dir / "record";
    FakeCommands() {
        ::mkdir((dir / "bin").c_str(), 0755);
        for (const char* name : {"cp", "df"})
            ::symlink(NEB_FAKE_COMMAND, (dir / "bin/" + name).c_str());
    }
    // In the child: the fakes answer with output and rc.
    void use(const std::string& output, int rc) const {
        ::setenv("PATH", (dir / "bin:" + std::string(::getenv("PATH"))).c_str(), 1);
        ::setenv("NEB_FAKE_RECORD", record.c_str(), 1);
        writeFile(dir / "output", output);
        ::setenv("NEB_FAKE_OUTPUT", (dir / "output").c_str(), 1);
        ::setenv("NEB_FAKE_RC", std::to_string(rc).c_str(), 1);
    }
    std::vector<std::string> arguments() const {
        std::string all = readFile(record);
        std::vector<std::string> out;
        for (size_t at = 0; at < all.size();) {
            size_t end = all.find('\0', at);
            out.push_back(all.substr(at, end - at));
            at = end + 1;
        }
        return out;
    }
};

TEST_F(CommandsTest, CpGetsPathsAsOperandsNeverAsOptions) {
    FakeCommands fake;
    EXPECT_EQ(
        "", inChild([&] {
            Report r;
            if (::chdir(fake.dir.path().c_str()) != 0)
                return std::string("chdir failed");
            writeFile("-n it's", "data");
            ::mkdir("target dir", 0755);
            fake.use("", 0);
            NEB_File::copyFiles("-n it's", "target dir", false);
            CHILD_EXPECT(r, fake.arguments() == (std::vector<std::string>{
                                                    "-H", "-p", "--", "-n it's", "target dir"}));
            NEB_File::copyFiles("-n it's", "target dir/new", true);
            CHILD_EXPECT(r, fake.arguments() ==
                                (std::vector<std::string>{"-r", "-H", "-p", "--", "-n it's",
                                                          "target dir/new"}));
            fake.use("", 1);
            try {
                NEB_File::copyFiles("-n it's", "target dir", false);
                r.fail("no exception", __LINE__);
            } catch (const NEB_CmdlineException& e) {
                CHILD_EXPECT(r, e.getRc() == 1);
                CHILD_EXPECT(r, str(e.getCommand()) == "cp -H -p -- '-n it'\\''s' 'target dir'")
                    << str(e.getCommand());
            }
            return r.result();
        }));
}

TEST_F(CommandsTest, CopiesWithTheRealCp) {
    TempDir dir;
    const std::string source = dir / "a b'c", target = dir / "into";
    writeFile(source, "content");
    ::mkdir(target.c_str(), 0755);
    NEB_File::copyFiles(source.c_str(), target.c_str(), false);
    EXPECT_EQ("content", readFile(target + "/a b'c"));
    ::mkdir((dir / "tree").c_str(), 0755);
    writeFile(dir / "tree/f", "deep");
    NEB_File::copyFiles((dir / "tree").c_str(), (dir / "copy").c_str(), true);
    EXPECT_EQ("deep", readFile(dir / "copy/f"));

    for (const auto& paths : {std::make_pair(dir / "missing", target),
                              std::make_pair(source, dir / "missing/target")}) {
        try {
            NEB_File::copyFiles(paths.first.c_str(), paths.second.c_str(), false);
            ADD_FAILURE() << "no exception for " << paths.first << " " << paths.second;
        } catch (const NEB_Exception& e) {
            EXPECT_EQ(9200, e.getMsgNumber());
        }
    }
}

TEST_F(CommandsTest, MountPointsFromDfLines) {
    FakeCommands fake;
    const char* heading = "Filesystem 1024-blocks Used Available Capacity Mounted on\n";
    struct {
        const char* what;
        std::string output;
        const char* path;
        const char* mountPoint;
    } cases[] = {
        {"plain", std::string(heading) + "/dev/vda 1000 10 990 1% /data\n", "/data/x", "/data"},
        {"blanks in device and mount point",
         std::string(heading) + "my dev 7 1000 10 990 1% /mnt/with  blanks 42% \n",
         "/mnt/with  blanks 42% /f", "/mnt/with  blanks 42% "},
        {"no capacity", std::string(heading) + "none 0 0 0 - /proc\n", "/proc/1", "/proc"},
        {"no line feed", std::string(heading) + "/dev/vda 1000 10 990 1% /data", "/data/x",
         "/data"},
        {"heading only", heading, "-x/dir/file", "-x/dir"},
        {"nothing", "", "/a/b", "/a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ("", inChild([&] {
                      Report r;
                      fake.use(c.output, 0);
                      std::string mountPoint = str(NEB_File::getMountPoint(c.path));
                      CHILD_EXPECT(r, mountPoint == c.mountPoint) << "[" << mountPoint << "]";
                      CHILD_EXPECT(r, fake.arguments() ==
                                          (std::vector<std::string>{"-k", "-P", "--", c.path}));
                      return r.result();
                  }))
            << c.what;
    }
}

} // namespace

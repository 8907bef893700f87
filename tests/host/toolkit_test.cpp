// The host's toolkit (host/base): child processes and how they end, files
// written whole, the environment a child is given, and the paths the host
// works out. Children are real programs (/bin/sh).
#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "host/base/child_process.h"
#include "host/base/environment.h"
#include "host/base/file_output.h"
#include "host/base/paths.h"
#include "tests/support.h"

namespace {

using fxhost::ChildEnd;
using fxhost::ChildOptions;
using fxhost::ChildProcess;
using fxhost::ChildResult;
using fxhost::ChildStream;

// Runs the script through /bin/sh -c with argv[0] "sh"; standard input comes from the null stream,
// so a script that reads sees end of file at once, and both outputs are piped so each test can
// read them back.
ChildOptions shell(const std::string& script) {
    ChildOptions run;
    run.program = "/bin/sh";
    run.arguments = {"sh", "-c", script};
    run.input = ChildStream::Null;
    run.output = run.errors = ChildStream::Pipe;
    return run;
}

// start returns an errno-style code, 0 on success; a failed start is recorded but finish is still
// called, so the case's own expectations report as well.
ChildResult finished(const ChildOptions& run) {
    ChildProcess child;
    EXPECT_EQ(child.start(run), 0);
    return child.finish();
}

// For Exited the status is the exit code, for Signalled the signal number, and for Late it is 0.
TEST(ChildProcess, TellsHowTheChildEnded) {
    struct Case {
        const char* script;
        double seconds;
        ChildEnd end;
        int status;
    };
    // The two Late cases differ in their pipes: the first keeps them open, so reading can only
    // stop at the deadline; the second closes them at once, so end of file arrives early and the
    // deadline must still be enforced on the process itself.
    const Case cases[] = {
        {"exit 0", 0.0, ChildEnd::Exited, 0},
        {"exit 3", 0.0, ChildEnd::Exited, 3},
        {"kill -SEGV $$", 0.0, ChildEnd::Signalled, SIGSEGV},
        {"kill -KILL $$", 5.0, ChildEnd::Signalled, SIGKILL},
        // Past the deadline with its outputs open, and with them closed.
        {"exec sleep 30", 0.2, ChildEnd::Late, 0},
        {"exec >/dev/null 2>&1; exec sleep 30", 0.2, ChildEnd::Late, 0},
    };
    for (const Case& c : cases) {
        ChildOptions run = shell(c.script);
        run.seconds = c.seconds;
        const ChildResult result = finished(run);
        EXPECT_EQ(int(result.end), int(c.end)) << c.script;
        EXPECT_EQ(result.status, c.status) << c.script;
        // Only an exit with code 0 succeeds; Late with status 0 must still fail.
        EXPECT_EQ(result.succeeded(), c.end == ChildEnd::Exited && c.status == 0) << c.script;
    }
}

TEST(ChildProcess, CapturesBothOutputsWithinTheirCaps) {
    ChildResult result = finished(shell("echo out; echo err >&2"));
    EXPECT_EQ(result.output, "out\n");
    EXPECT_EQ(result.errors, "err\n");

    // Too much output stops the child; too many errors are cut short.
    ChildOptions run = shell("head -c 1000000 /dev/zero");
    // The child writes 1,000,000 bytes against a cap of 1000: passing the cap ends the run as
    // Oversized, and no more than the cap is kept.
    run.maxOutputBytes = 1000;
    result = finished(run);
    EXPECT_EQ(int(result.end), int(ChildEnd::Oversized));
    EXPECT_LE(result.output.size(), 1000u);

    // The error cap only truncates: the child runs on, exits 0, and its later "done" still arrives
    // on the output.
    run = shell("head -c 1000000 /dev/zero >&2; echo done");
    run.maxErrorBytes = 1000;
    result = finished(run);
    EXPECT_TRUE(result.succeeded());
    EXPECT_LE(result.errors.size(), 1000u);
    EXPECT_EQ(result.output, "done\n");
}

TEST(ChildProcess, FeedsItsInputAndSurvivesAChildThatStopsReading) {
    ChildOptions run = shell("cat");
    run.input = ChildStream::Pipe;
    ChildProcess cat;
    ASSERT_EQ(cat.start(run), 0);
    EXPECT_TRUE(cat.write("frame", 5));
    EXPECT_EQ(cat.finish().output, "frame");

    // More than a pipe holds, to a child that reads none of it: an error, not SIGPIPE.
    run = shell("exit 0");
    run.input = ChildStream::Pipe;
    ChildProcess quitter;
    ASSERT_EQ(quitter.start(run), 0);
    const std::string frame(1 << 20, 'x');
    EXPECT_FALSE(quitter.write(frame.data(), frame.size()));
    EXPECT_TRUE(quitter.finish().succeeded());
}

TEST(ChildProcess, StartsWithTheGivenEnvironmentSignalsAndLimits) {
    ChildOptions run = shell("echo \"$ONLY\" \"${HOME:-none}\"");
    // The environment is replaced whole, so HOME is unset and the shell prints its fallback
    // "none".
    run.environment = std::vector<std::string>{"ONLY=this"};
    EXPECT_EQ(finished(run).output, "this none\n");

    // The child's signals start at their defaults only when asked.
    const auto before = ::signal(SIGTERM, SIG_IGN);
    run = shell("kill -TERM $$; exit 7");
    const ChildResult inherited = finished(run);
    run.defaultSignals = true;
    const ChildResult reset = finished(run);
    ::signal(SIGTERM, before);
    EXPECT_EQ(inherited.status, 7);
    EXPECT_EQ(int(reset.end), int(ChildEnd::Signalled));
    EXPECT_EQ(reset.status, SIGTERM);

    // sh reports ulimit -v in KiB: 512 << 20 bytes = 536,870,912 / 1024 = 524288.
    run = shell("ulimit -t; ulimit -v");
    run.cpuSeconds = 7;
    run.memoryBytes = uint64_t(512) << 20;
    EXPECT_EQ(finished(run).output, "7\n524288\n");
}

// Spawned or forked (for limits or the parent's death signal), alike.
TEST(ChildProcess, ReportsAProgramThatCannotStart) {
    // dieWithParent makes start fork, so both the spawn path and the fork path must return ENOENT
    // for a missing program.
    for (const bool forked : {false, true}) {
        ChildOptions run = shell("");
        run.program = "/nonexistent/program";
        run.dieWithParent = forked;
        ChildProcess child;
        EXPECT_EQ(child.start(run), ENOENT) << forked;
        EXPECT_FALSE(child.failedAtPipes());  // the pipes were made; the program failed
        EXPECT_FALSE(child.running());
    }
}

TEST(ChildEnvironment, AppendsToAnOptionListAndKeepsTheRest) {
    {
        const fxtest::Env set("FXTEST_OPTIONS", "a=1");
        const fxtest::Env other("FXTEST_OTHER", "kept");
        // The existing value a=1 gets ":b=2" appended; the new entry comes last, the old one is
        // dropped and other variables are kept.
        const std::vector<std::string> env = fxhost::environmentWithOptions("FXTEST_OPTIONS", "b=2");
        EXPECT_EQ(env.back(), "FXTEST_OPTIONS=a=1:b=2");
        EXPECT_EQ(std::count(env.begin(), env.end(), "FXTEST_OPTIONS=a=1"), 0);
        EXPECT_EQ(std::count(env.begin(), env.end(), "FXTEST_OTHER=kept"), 1);
    }
    // The Env objects of the block above have already restored both variables; with the variable
    // unset the result is just the new option.
    const fxtest::Env unset("FXTEST_OPTIONS", nullptr);
    EXPECT_EQ(fxhost::environmentWithOptions("FXTEST_OPTIONS", "b=2").back(), "FXTEST_OPTIONS=b=2");
}

TEST(FileOutput, ReplacesWholeAndLeavesNoTemporaryFile) {
    const std::string folder = fxtest::scratchFolder("atomic");
    const std::string path = folder + "/out.txt";
    fxhost::writeFileAtomically(path, "old", 3);
    fxhost::writeFileAtomically(path, "new text", 8);
    EXPECT_EQ(fxtest::fileBytes(path), "new text");
    // Exactly one entry after two writes: no temporary file is left beside the target.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);

    // A failed write keeps what was there and leaves nothing behind.
    const std::string blocked = folder + "/folder";
    std::filesystem::create_directory(blocked);
    EXPECT_NE(fxtest::errorOf([&] { fxhost::writeFileAtomically(blocked, "x", 1); }).find(blocked + ": cannot write: "),
              std::string::npos);
    EXPECT_TRUE(std::filesystem::is_directory(blocked));
    // Two entries, out.txt and the blocking folder: the failed write left no temporary file.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 2);
    // The text after "cannot write: " is the system's message for the error, here that of a
    // missing parent folder.
    EXPECT_EQ(fxtest::errorOf([&] { fxhost::writeFileAtomically(folder + "/missing/a", "x", 1); }),
              folder + "/missing/a: cannot write: No such file or directory");
}

TEST(Paths, FoldersAndInstalledFiles) {
    // The folder of the running executable, resolved through /proc/self/exe.
    EXPECT_EQ(fxhost::programFolder(), std::filesystem::canonical("/proc/self/exe").parent_path().string());
    const std::pair<const char*, const char*> folders[] = {
        {"scene.json", "."}, {"/scene.json", "/"}, {"/a/scene.json", "/a"}, {"a/b/scene.json", "a/b"}};
    for (const auto& [path, folder] : folders) EXPECT_EQ(fxhost::folderOf(path), folder) << path;

    const std::string folder = fxtest::scratchFolder("installed");
    fxtest::writeScratch("installed/second", "x");
    // Each suffix, which starts with "/", is joined to the folder in order; the first that exists
    // wins, and "" comes back when none does.
    EXPECT_EQ(fxhost::firstExisting(folder, {"/first", "/second"}), folder + "/second");
    EXPECT_EQ(fxhost::firstExisting(folder, {"/first"}), "");
}

}  // namespace

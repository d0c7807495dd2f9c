// SPDX-License-Identifier: MIT
// Asked from outside to end (a session's end, kill, Ctrl+C): the application
// closes its main form as the user would, once; asked again while it ends,
// it ends at once.
#include "vcl/forms.h"
#include "vcl/stdctrls.h"

#include "simulator.h"

#include <csignal>
#include <cstdio>

#include <unistd.h>

#include <gtest/gtest.h>

using namespace vcl;

namespace {

// The signals treated as a request from outside to end the application.
constexpr int kEndSignals[] = {SIGTERM, SIGHUP, SIGINT};

// A global log, because the OnClose handlers are capture-free lambdas and have no fixture to write
// to.
std::vector<std::string> events;

// Main form whose OnClose logs, so a test can count how many times the main form closed.
class Window : public TForm {
public:
    explicit Window(TComponent* owner) : TForm(owner) {
        OnClose = [](TObject*, TCloseAction&) { events.push_back("OnClose"); };
    }
};

class Dialog : public TForm {
public:
    explicit Dialog(TComponent* owner) : TForm(owner) {}
};

// Passing nullptr as the new action makes sigaction only read the current disposition, so this
// check changes nothing.
bool HandledByDefault(int signalNumber) {
    struct sigaction now {};
    sigaction(signalNumber, nullptr, &now);
    return now.sa_handler == SIG_DFL;
}

// Each test starts with the signals' default actions, whatever the test
// runner was started with, and leaves them so.
class EndRequests : public ::testing::Test {
protected:
    EndRequests() {
        for (int signalNumber : kEndSignals) std::signal(signalNumber, SIG_DFL);
        ResetApplication();
        events.clear();
    }
    ~EndRequests() override {
        ResetApplication();
        for (int signalNumber : kEndSignals) std::signal(signalNumber, SIG_DFL);
    }
    sim::Simulator user;
    Window* main = nullptr;
};

}  // namespace

// For each signal in turn, raising it during Run closes the main form once and ends the loop. The
// next scripted step never runs. Afterwards all three signals are back to their default actions.
TEST_F(EndRequests, EachSignalClosesTheMainFormOnceAndEndsTheRun) {
    for (int signalNumber : kEndSignals) {
        SCOPED_TRACE(strsignal(signalNumber));
        ResetApplication();
        events.clear();
        Application->Initialize();
        Application->CreateForm(main);
        user.Then([&] { std::raise(signalNumber); });
        user.Then([] { events.push_back("the loop went on"); });
        Application->Run();
        // Drops the step that never ran, so it cannot run during the next iteration.
        user.backend().ClearScript();
        EXPECT_EQ(events, std::vector<std::string>{"OnClose"});
        EXPECT_TRUE(Application->Terminated());
        for (int other : kEndSignals) EXPECT_TRUE(HandledByDefault(other)) << strsignal(other) << " after the run";
    }
    // The request was that run's: the next application runs until closed.
    ResetApplication();
    events.clear();
    // Run is reached here only through closing the main form, which shows that no end request is
    // left over.
    Application->CreateForm(main);
    user.Then([] { events.push_back("running"); });
    user.Then([&] { user.CloseBox(*main); });
    Application->Run();
    EXPECT_EQ(events, (std::vector<std::string>{"running", "OnClose"}));
}

// A signal raised before Run is held: ProcessMessages does not act on it. Run then closes the main
// form once.
TEST_F(EndRequests, ARequestDuringStartUpWaitsForTheLoop) {
    Application->Initialize();
    Application->CreateForm(main);
    std::raise(SIGTERM);
    Application->ProcessMessages();
    EXPECT_TRUE(events.empty()) << "the main form closed before the program was running";
    Application->Run();
    EXPECT_EQ(events, std::vector<std::string>{"OnClose"});
}

// A request that arrives during ShowModal first ends the modal loop with mrCancel and hides the
// dialog. The main form then closes and Run ends without running later steps.
TEST_F(EndRequests, AModalFormEndsFirstThenTheMainFormCloses) {
    Application->Initialize();
    Application->CreateForm(main);
    auto* dialog = Create<Dialog>(main);
    TModalResult result = mrNone;
    user.Then([&] {
        result = dialog->ShowModal();
        events.push_back("modal ended");
    });
    user.Then([] { std::raise(SIGHUP); });  // taken by the modal loop
    user.Then([] { events.push_back("the loop went on"); });
    Application->Run();
    user.backend().ClearScript();
    EXPECT_EQ(result, mrCancel);
    EXPECT_FALSE(dialog->Visible());
    EXPECT_EQ(events, (std::vector<std::string>{"modal ended", "OnClose"}));
}

// A signal whose disposition was SIG_IGN at start keeps it. Raising SIGHUP has no effect, and the
// run goes on until the close box is used.
TEST_F(EndRequests, ASignalIgnoredAtStartStaysIgnored) {
    std::signal(SIGHUP, SIG_IGN);
    Application->Initialize();
    Application->CreateForm(main);
    user.Then([] { std::raise(SIGHUP); });
    user.Then([] { events.push_back("still running"); });
    user.Then([&] { user.CloseBox(*main); });
    Application->Run();
    EXPECT_EQ(events, (std::vector<std::string>{"still running", "OnClose"}));
    struct sigaction now {};
    sigaction(SIGHUP, nullptr, &now);
    EXPECT_EQ(now.sa_handler, SIG_IGN);
}

// A second signal raised inside OnClose, after SIGTERM has started the close, must kill the
// process with SIGHUP itself. The threadsafe death-test style runs the body in a re-executed
// child.
TEST_F(EndRequests, ASecondSignalWhileTheMainFormClosesEndsAtOnce) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Application->Initialize();
            Application->CreateForm(main);
            main->OnClose = [](TObject*, TCloseAction&) {
                std::raise(SIGHUP);
                std::fputs("the close went on after a second signal\n", stderr);
                // Exit code 3 marks that the raise returned, and exit code 4 marks that Run
                // returned. Either one fails the KilledBySignal expectation.
                _exit(3);
            };
            user.Then([] { std::raise(SIGTERM); });
            Application->Run();
            _exit(4);
        },
        ::testing::KilledBySignal(SIGHUP), "");
}

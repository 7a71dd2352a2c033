// The slide show controller on Linux, started hidden by slideshow-source from its own folder:
//   Start-ShowController -SenderName <name> -StopEventName <stop> -NextEventName <next>
//                        -PreviousEventName <previous>
// It takes a deck (SLIDRA_PRESENTATION, else the operator's choice in zenity), runs it as a
// slide show with LibreOffice Impress, finds the show window, has "SlideRelay.exe" beside it
// publish that window under the sender name, and turns each next or previous signal into one
// Page Down or Page Up on the show window. The stop event ends the show, the relay and the
// controller; so does the show ending by itself. Every failure is logged
// ("Start-ShowController.log" beside it, and standard output) and leaves nothing running.
// Exit codes: 0 show ended, stopped or nothing chosen; 1 the show failed; 2 bad command line
// or events missing.
#include <X11/keysym.h>
#include <signal.h>
#include <sys/prctl.h>

#include <atomic>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "controller/CommandLineQuoting.h"
#include "controller/linux/ControllerArguments.h"
#include "controller/linux/ControllerLog.h"
#include "controller/linux/ImpressShow.h"
#include "controller/linux/Presentation.h"
#include "controller/linux/ShowWindow.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"

namespace show_controller {
namespace {

constexpr int kExitEnded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUnusable = 2;

// How long LibreOffice may take to show a deck (a first start makes its profile); a deck it
// cannot open shows nothing, and this is how that is told.
constexpr auto kShowWindowLimit = std::chrono::seconds(60);
// The loop's pace: the keep-awake touch, and the longest a signal waits to be seen.
constexpr uint32_t kPaceMilliseconds = 20;
// LibreOffice ends by itself within about 2 s after its show window closed. With the waits
// of ImpressShow and the relay's, a stop ends within 8 s, well inside the plug-in's grace.
constexpr uint32_t kImpressExitMilliseconds = 3000;
// How long the show is busy after it appeared and after each key (keys then are lost).
constexpr auto kShowSettling = std::chrono::milliseconds(1000);
constexpr auto kKeySpacing = std::chrono::milliseconds(300);
// A step that has not changed the picture after this long is pressed again, up to 3 times
// (a step takes some 50 ms; this is far beyond a busy machine's slowest).
constexpr auto kStepLimit = std::chrono::milliseconds(1500);
constexpr int kStepPresses = 3;
// LibreOffice takes a key only while it still has the focus when it reads it.
constexpr auto kFocusReturn = std::chrono::milliseconds(150);
// The relay ends within one pass of its loop once the window is gone.
constexpr uint32_t kRelayExitMilliseconds = 2000;

std::atomic<bool> stopSignalled{false};

void OnStopSignal(int) {
  stopSignalled = true;
}

// SIGTERM, SIGINT and SIGHUP end the show as the stop event does.
void HandleStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) sigaction(signal, &action, nullptr);
}

struct ShowEvents {
  platform::NamedEvent stop;
  platform::NamedEvent next;
  platform::NamedEvent previous;

  bool StopRequested(uint32_t waitMilliseconds) {
    return stopSignalled || stop.Wait(waitMilliseconds) != platform::WaitResult::TimedOut;
  }
};

std::string ExitText(platform::Process& process) {
  const std::optional<uint32_t> code = process.ExitCode();
  return code ? std::to_string(*code) : "unknown";
}

// The relay ends by itself once the show window has gone; one that hangs is terminated.
void EndRelay(platform::Process& relay, ControllerLog& log) {
  if (!relay.IsValid()) return;
  if (!relay.WaitForExit(kRelayExitMilliseconds)) {
    relay.Terminate(1);
    log.Line("SlideRelay did not end with the show and was terminated.");
  }
  relay.Close();
}

class ShowRun {
 public:
  ShowRun(const ControllerArguments& arguments, ShowEvents& events, ControllerLog& log)
      : arguments(arguments), events(events), log(log) {}

  int Run() {
    const PresentationChoice choice = ChoosePresentation(events.stop);
    if (choice.stopped || events.StopRequested(0)) {
      log.Line("Stop requested before a presentation was chosen.");
      return kExitEnded;
    }
    if (choice.path.empty()) {
      if (choice.asked) {
        log.Line("No presentation was chosen.");
        return kExitEnded;
      }
      return Fail(
          "No presentation: set SLIDRA_PRESENTATION to a deck, or install zenity to choose "
          "one.");
    }
    if (const std::string problem = PresentationProblem(choice.path); !problem.empty()) {
      return Fail(problem);
    }
    const std::string soffice = FindImpress();
    if (soffice.empty()) {
      return Fail("LibreOffice Impress is not installed (no soffice on the search path).");
    }
    if (!display.IsOpen()) return Fail("No X display for the slide show (is DISPLAY set?).");

    const Window operatorFocus = display.FocusedWindow();
    std::string error;
    if (!show.Start(soffice, choice.path, &error)) return Fail(error);
    log.Line("LibreOffice started (PID=" + std::to_string(show.ProcessGroup()) +
             ") for the presentation " + choice.path);

    std::string windowName;
    const Window window = WaitForShowWindow(&windowName);
    if (window == 0) return stopped ? kExitEnded : kExitFailed;
    log.Line("Slide show window " + std::to_string(window) + " \"" + windowName + "\".");
    // The show takes the focus when it appears; the operator's program keeps it, so that its
    // remote keys go on working.
    display.GiveFocus(operatorFocus);

    const std::string folder = ProgramFolder();
    relay = platform::Process::StartHidden(controller::QuotedArgument(folder + "SlideRelay.exe") +
                                               " --hwnd " + std::to_string(window) + " --sender " +
                                               controller::QuotedArgument(arguments.senderName),
                                           folder);
    if (!relay.IsValid()) return Fail("SlideRelay.exe could not be started beside the controller.");
    log.Line("SlideRelay started (PID=" + std::to_string(relay.Id()) + ") for sender " +
             arguments.senderName + ".");
    return Steer(window);
  }

  ~ShowRun() {
    show.End(impressGrace);
    EndRelay(relay, log);
  }

 private:
  int Fail(const std::string& message) {
    log.Line("ERROR: " + message);
    return kExitFailed;
  }

  Window WaitForShowWindow(std::string* name) {
    const auto end = std::chrono::steady_clock::now() + kShowWindowLimit;
    while (std::chrono::steady_clock::now() < end) {
      if (events.StopRequested(kPaceMilliseconds)) {
        log.Line("Stop requested while the slide show was starting.");
        stopped = true;
        return 0;
      }
      if (!show.IsRunning()) {
        Fail("LibreOffice ended without showing the presentation (it could not be opened).");
        return 0;
      }
      const ShowDisplay::ImpressWindows windows = display.FindImpressWindows(show.ProcessGroup());
      if (windows.show != 0) {
        *name = windows.showName;
        return windows.show;
      }
      if (windows.message != 0) {
        Fail("LibreOffice could not open the presentation (it shows an error message).");
        return 0;
      }
    }
    Fail("No slide show window appeared within " +
         std::to_string(std::chrono::seconds(kShowWindowLimit).count()) +
         " seconds: LibreOffice could not show the presentation.");
    return 0;
  }

  int Steer(Window window) {
    // From here LibreOffice ends by itself once its show has closed.
    impressGrace = kImpressExitMilliseconds;
    nextKeyAllowed = std::chrono::steady_clock::now() + kShowSettling;
    while (true) {
      display.KeepAwake(window);
      if (events.StopRequested(kPaceMilliseconds)) {
        log.Line("Stop requested; ending the slide show.");
        // Escape ends the show and closes its window, which ends the relay.
        display.PressKey(window, XK_Escape);
        return kExitEnded;
      }
      if (!display.Exists(window) || !show.IsRunning()) {
        log.Line("The slide show has ended.");
        return kExitEnded;
      }
      if (!relay.IsRunning()) {
        display.PressKey(window, XK_Escape);
        return Fail("SlideRelay ended while the show ran (exit code " + ExitText(relay) +
                    "); see SlideRelay.log.");
      }
      const auto now = std::chrono::steady_clock::now();
      if (focusToReturn && now >= focusReturn) {
        display.GiveFocus(*focusToReturn);
        focusToReturn.reset();
      }
      if (now < nextKeyAllowed) continue;
      if (step) {
        FollowStep(window, now);
        continue;
      }
      const bool next = events.next.Wait(0) == platform::WaitResult::Signalled;
      if (next || events.previous.Wait(0) == platform::WaitResult::Signalled) {
        log.Line(next ? "Next slide (Page Down)." : "Previous slide (Page Up).");
        const unsigned long key = next ? XK_Next : XK_Prior;
        step = Step{key, display.Picture(window), 1, now + kStepLimit};
        Press(window, step->key, now);
      }
    }
  }

  // Under Xvfb LibreOffice now and then drops a key that it gets while busy (just after the
  // show started, or with the previous step). A step counts as taken once the window's
  // picture changes; until then the key is pressed again, a few times at most (on the first
  // or last slide nothing may change). Signals that come meanwhile wait in their events.
  void FollowStep(Window window, std::chrono::steady_clock::time_point now) {
    if (display.Picture(window) != step->before) {
      step.reset();
      return;
    }
    if (now < step->deadline) return;
    if (step->presses == kStepPresses) {
      log.Line("The show did not move (first or last slide, or LibreOffice is busy).");
      step.reset();
      return;
    }
    log.Line("The show has not moved; pressing the key again.");
    ++step->presses;
    step->deadline = now + kStepLimit;
    Press(window, step->key, now);
  }

  void Press(Window window, unsigned long key, std::chrono::steady_clock::time_point now) {
    const Window focus = display.FocusedWindow();
    display.PressKey(window, key);
    // The operator's program gets the focus back once LibreOffice has taken the key.
    if (!focusToReturn && focus != window) focusToReturn = focus;
    focusReturn = now + kFocusReturn;
    nextKeyAllowed = now + kKeySpacing;
  }

  struct Step {
    unsigned long key;
    uint64_t before;
    int presses;
    std::chrono::steady_clock::time_point deadline;
  };

  const ControllerArguments& arguments;
  ShowEvents& events;
  ControllerLog& log;
  ShowDisplay display;
  ImpressShow show;
  platform::Process relay;
  bool stopped = false;
  uint32_t impressGrace = 0;
  std::chrono::steady_clock::time_point nextKeyAllowed;
  std::optional<Step> step;
  std::optional<Window> focusToReturn;
  std::chrono::steady_clock::time_point focusReturn;
};

}  // namespace
}  // namespace show_controller

int main(int argc, char** argv) {
  using namespace show_controller;
  HandleStopSignals();
  // soffice.bin outlives the oosplash that forked it: it becomes this process's child, so
  // that its end can be seen and collected here.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  ControllerLog log;
  const std::optional<ControllerArguments> arguments =
      ParseControllerArguments(std::vector<std::string>(argv + 1, argv + argc));
  if (!arguments) {
    log.Line(
        "ERROR: Usage: Start-ShowController -SenderName <name> -StopEventName <stop> "
        "-NextEventName <next> -PreviousEventName <previous>");
    return kExitUnusable;
  }
  ShowEvents events{platform::NamedEvent::Open(arguments->stopEventName),
                    platform::NamedEvent::Open(arguments->nextEventName),
                    platform::NamedEvent::Open(arguments->previousEventName)};
  if (!events.stop.IsValid() || !events.next.IsValid() || !events.previous.IsValid()) {
    log.Line("ERROR: The slide show events of the plug-in do not exist.");
    return kExitUnusable;
  }
  log.Line("Slide show controller starting. Sender: " + arguments->senderName);
  int exitCode;
  {
    ShowRun run(*arguments, events, log);
    exitCode = run.Run();
  }
  log.Line("Slide show controller ended.");
  return exitCode;
}

// The slide show controller on Linux, started hidden by slideshow-source from its own folder:
//   Start-ShowController -SenderName <name> -StopEventName <stop> -NextEventName <next>
//                        -PreviousEventName <previous> [-HostProcessId <pid>] [-LogFolder <folder>]
// It takes a deck (SLIDRA_PRESENTATION, else the operator's choice in zenity), runs it as a
// slide show in LibreOffice Impress through its API, finds the show window, has
// "SlideRelay.exe" beside it publish that window under the sender name, and turns each next or
// previous signal into one step of the show, in order. The stop event ends the show, the relay
// and the controller; so do the show ending by itself and the end of the process that started
// the controller. Every failure is logged ("Start-ShowController.log" in the log folder, else
// beside it, and standard output) and leaves nothing running.
// Exit codes: 0 show ended, stopped or nothing chosen; 1 the show failed; 2 bad command line
// or events missing.
#include <signal.h>
#include <sys/prctl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <deque>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "controller/CommandLineQuoting.h"
#include "controller/linux/ControllerArguments.h"
#include "controller/linux/ControllerLog.h"
#include "controller/linux/ImpressOffice.h"
#include "controller/linux/ImpressShow.h"
#include "controller/linux/Presentation.h"
#include "controller/linux/ShowWindow.h"
#include "platform/NamedEvent.h"
#include "platform/Process.h"

namespace show_controller {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kExitEnded = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUnusable = 2;

// How long LibreOffice may take to show a deck (a first start makes its profile); a deck it
// cannot show shows nothing, and this is how that is told. A password prompt is not limited.
constexpr auto kShowWindowLimit = std::chrono::seconds(60);
// A fresh office that ends before it answered is started once more.
constexpr int kImpressStarts = 2;
// The longest a next signal waits to be seen (a previous one waits at most this long more).
constexpr uint32_t kSignalWaitMilliseconds = 5;
// The keep-awake touch (with the return of a focus the show took), the check of the show's
// state while it is still, and the pace of the waits while the show starts.
constexpr auto kKeepAwakeInterval = std::chrono::milliseconds(20);
constexpr auto kWatchInterval = std::chrono::milliseconds(100);
constexpr uint32_t kPaceMilliseconds = 20;
// A step that shows no sign after this long was dropped by a show busy with an effect or a
// transition: it is sent again, twice at most (on the first slide nothing may change).
constexpr auto kStepConfirmation = std::chrono::milliseconds(300);
constexpr int kStepSends = 3;
// The longest a taken step waits for the show to settle.
constexpr auto kStepSettling = std::chrono::milliseconds(300);
// LibreOffice ends within about 2 s after it was told to. With the waits of ImpressShow and
// the relay's, a stop ends within 8 s, well inside the plug-in's grace.
constexpr uint32_t kImpressExitMilliseconds = 3000;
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
  // The process that started the controller: once it has gone (killed, crashed), nobody is
  // left to stop the show, so its end is a stop.
  pid_t parent = getppid();

  bool ParentGone() const { return getppid() != parent; }
  bool StopRequested(uint32_t waitMilliseconds) {
    return stopSignalled || ParentGone() ||
           stop.Wait(waitMilliseconds) != platform::WaitResult::TimedOut;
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
    const PresentationChoice choice =
        ChoosePresentation([this](uint32_t wait) { return events.StopRequested(wait); });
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

    Opening opening = Opening::EndedAtStart;
    for (int start = 0; start < kImpressStarts && opening == Opening::EndedAtStart; ++start) {
      if (start > 0) {
        log.Line("LibreOffice ended as it started; starting it again.");
        show.End(0);
      }
      std::string error;
      if (!show.Start(soffice, choice.path, &error)) return Fail(error);
      log.Line("LibreOffice started (PID=" + std::to_string(show.ProcessGroup()) +
               ") for the presentation " + choice.path);
      opening = OpenShow(choice.path);
    }
    if (opening == Opening::EndedAtStart) {
      return Fail("LibreOffice ended without showing the presentation (it could not be opened).");
    }
    if (opening != Opening::Opened) return stopped ? kExitEnded : kExitFailed;

    std::string windowName;
    const Window window = WaitForShowWindow(&windowName);
    if (window == 0) return stopped ? kExitEnded : kExitFailed;
    log.Line("Slide show window " + std::to_string(window) + " \"" + windowName + "\".");

    const std::string folder = ProgramFolder();
    // The relay ends with this process, however it ends, and logs where this one does.
    relay = platform::Process::StartHidden(
        controller::QuotedArgument(folder + "SlideRelay.exe") + " --hwnd " +
            std::to_string(window) + " --sender " +
            controller::QuotedArgument(arguments.senderName) + " --parent-pid " +
            std::to_string(platform::CurrentProcessId()) + " --log-folder " +
            controller::QuotedArgument(arguments.logFolder.value_or(folder)),
        folder);
    if (!relay.IsValid()) return Fail("SlideRelay.exe could not be started beside the controller.");
    log.Line("SlideRelay started (PID=" + std::to_string(relay.Id()) + ") for sender " +
             arguments.senderName + ".");
    return Steer(window);
  }

  ~ShowRun() {
    show.NoteSockets();
    office.Close();
    show.End(impressGrace);
    EndRelay(relay, log);
  }

 private:
  int Fail(const std::string& message) {
    log.Line("ERROR: " + message);
    return kExitFailed;
  }

  // Connects to the office and has it load the deck and start the show, on a thread of its
  // own: the load waits for a password prompt as long as the operator takes, and a stop or the
  // office's end must still be seen meanwhile.
  enum class Opening { Opened, Failed, EndedAtStart };

  Opening OpenShow(const std::string& choice) {
    const auto connectEnd = Clock::now() + kShowWindowLimit;
    std::atomic<bool> abandoned{false};
    std::atomic<bool> done{false};
    std::atomic<bool> connected{false};
    bool opened = false;
    std::string error;
    std::thread opening([&] {
      const auto keepTrying = [&] { return !abandoned && Clock::now() < connectEnd; };
      connected = office.Connect(show.PipeName(), keepTrying, &error);
      opened = connected && office.StartShow(show.DeckCopy(), choice, &error);
      done = true;
    });
    bool officeEnded = false;
    while (!done) {
      if (events.StopRequested(kPaceMilliseconds)) {
        log.Line("Stop requested while the slide show was starting.");
        stopped = true;
        break;
      }
      if (!show.IsRunning()) {
        officeEnded = true;
        break;
      }
    }
    abandoned = true;
    // A load that waits (for a password, say) returns once its office has gone.
    if (!done) show.End(0);
    opening.join();
    if (stopped) return Opening::Failed;
    if (officeEnded && !opened) {
      // Ended before it answered: now and then a fresh office does so on a busy machine.
      if (!connected) return Opening::EndedAtStart;
      Fail("LibreOffice ended without showing the presentation (it could not be opened).");
      return Opening::Failed;
    }
    if (!opened) {
      Fail(error);
      return Opening::Failed;
    }
    return Opening::Opened;
  }

  Window WaitForShowWindow(std::string* name) {
    const auto end = Clock::now() + kShowWindowLimit;
    Window window = 0;
    while (Clock::now() < end) {
      if (events.StopRequested(kPaceMilliseconds)) {
        log.Line("Stop requested while the slide show was starting.");
        stopped = true;
        return 0;
      }
      if (!show.IsRunning()) {
        Fail("LibreOffice ended without showing the presentation (it could not be opened).");
        return 0;
      }
      if (window == 0) window = display.FindShowWindow(show.ProcessGroup(), name);
      if (window != 0) {
        display.KeepAwake(window);
        display.ReturnFocusFrom(window, &operatorFocus);
        if (office.ShowReady()) return window;
      }
    }
    Fail("No slide show window appeared within " +
         std::to_string(std::chrono::seconds(kShowWindowLimit).count()) +
         " seconds: LibreOffice could not show the presentation.");
    return 0;
  }

  int Steer(Window window) {
    // From here LibreOffice is told to end and ends by itself.
    impressGrace = kImpressExitMilliseconds;
    auto nextKeepAwake = Clock::now();
    auto nextWatch = Clock::now();
    while (true) {
      // The wait on the next event is the loop's pace: a signal is taken the moment it comes.
      if (events.next.Wait(kSignalWaitMilliseconds) == platform::WaitResult::Signalled) {
        steps.push_back(true);
      }
      if (events.previous.Wait(0) == platform::WaitResult::Signalled) steps.push_back(false);
      if (events.StopRequested(0)) {
        log.Line(events.ParentGone() ? "The plug-in's process has ended; ending the slide show."
                                     : "Stop requested; ending the slide show.");
        return kExitEnded;
      }
      const auto now = Clock::now();
      if (now >= nextKeepAwake) {
        display.KeepAwake(window);
        display.ReturnFocusFrom(window, &operatorFocus);
        nextKeepAwake = now + kKeepAwakeInterval;
      }
      const bool relayRunning = relay.IsRunning();
      if (relayRunning && !step && steps.empty() && now < nextWatch) continue;
      nextWatch = now + kWatchInterval;
      // A show that ended takes its window and so the relay with it: the show is asked first.
      const ShowProgress progress = office.Progress();
      if (!progress.running || !display.Exists(window)) {
        log.Line("The slide show has ended.");
        return kExitEnded;
      }
      if (!relayRunning) {
        return Fail("SlideRelay ended while the show ran (exit code " + ExitText(relay) +
                    "); see SlideRelay.log.");
      }
      if (step) {
        FollowStep(progress, now);
      } else if (!steps.empty()) {
        const bool forward = steps.front();
        steps.pop_front();
        if (forward && pastLastSlide) {
          // In a show of LibreOffice a further step from the end screen would go back to the
          // last slide; the end screen's next step ends the show, as the operator expects.
          log.Line("Next step past the end; ending the slide show.");
          log.Line("The slide show has ended.");
          return kExitEnded;
        }
        if (!forward) pastLastSlide = false;
        log.Line(forward ? "Next step." : "Previous step.");
        step = Step{forward, progress, 1, now + kStepConfirmation, false};
        office.Step(forward);
      }
    }
  }

  // A step is taken once the show is on another slide or has begun an effect (or, from the
  // last slide, has ended it: the end screen). A show busy with an effect or a transition
  // drops a step, so the next one waits until the show has settled: the new slide has shown
  // what it runs by itself, or the effect has ended.
  void FollowStep(const ShowProgress& progress, Clock::time_point now) {
    const ShowProgress& before = step->before;
    const bool lastSlide = before.slide >= 0 && before.slide == before.slideCount - 1;
    const bool leftShow = progress.slide < 0 || progress.slide >= progress.slideCount;
    if (!step->taken) {
      const bool otherSlide = progress.slide != before.slide;
      const bool endScreen =
          step->forward && lastSlide && (leftShow || progress.slidesEnded != before.slidesEnded);
      if (otherSlide || endScreen || progress.effectsBegun != before.effectsBegun) {
        step->taken = true;
        step->deadline = now + kStepSettling;
        if (endScreen) pastLastSlide = true;
        if (otherSlide && !leftShow) {
          log.Line("Slide " + std::to_string(progress.slide + 1) + " of " +
                   std::to_string(progress.slideCount) + ".");
        }
        return;
      }
    }
    if (step->taken) {
      if (progress.animationsEnded != before.animationsEnded ||
          progress.effectsEnded != before.effectsEnded || now >= step->deadline) {
        step.reset();
      }
      return;
    }
    if (now < step->deadline) return;
    const bool firstSlide = !step->forward && before.slide == 0;
    if (step->sends == kStepSends || firstSlide) {
      // A next that moves nothing on the last slide leaves the show at its end.
      if (step->forward && lastSlide) pastLastSlide = true;
      log.Line("The show did not move (first or last slide, or LibreOffice is busy).");
      step.reset();
      return;
    }
    log.Line("The show has not moved; sending the step again.");
    ++step->sends;
    step->deadline = now + kStepConfirmation;
    office.Step(step->forward);
  }

  struct Step {
    bool forward;
    ShowProgress before;
    int sends;
    Clock::time_point deadline;
    bool taken = false;
  };

  const ControllerArguments& arguments;
  ShowEvents& events;
  ControllerLog& log;
  ShowDisplay display;
  ImpressShow show;
  ImpressOffice office;
  platform::Process relay;
  bool stopped = false;
  Window operatorFocus = None;  // the focus the show takes goes back there
  uint32_t impressGrace = 0;
  std::deque<bool> steps;  // true: next
  std::optional<Step> step;
  bool pastLastSlide = false;
};

}  // namespace
}  // namespace show_controller

int main(int argc, char** argv) {
  using namespace show_controller;
  HandleStopSignals();
  // soffice.bin outlives the oosplash that forked it: it becomes this process's child, so
  // that its end can be seen and collected here.
  prctl(PR_SET_CHILD_SUBREAPER, 1);
  const std::optional<ControllerArguments> arguments =
      ParseControllerArguments(std::vector<std::string>(argv + 1, argv + argc));
  ControllerLog log;
  log.OpenIn(arguments && arguments->logFolder ? *arguments->logFolder : ProgramFolder());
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

// The desktop queries against a real desktop: on posix an X server ($DISPLAY, Xvfb in the
// test runs) with helper clients and faked keys; on win32 the system's own windows.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/HostWindow.h"
#include "tests/platform/desktop_helpers/HelperProcess.h"

#ifdef _WIN32
#include <windows.h>

#include "platform/win32/WideString.h"
#else
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <limits.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/posix/X11Connect.h"
#endif

namespace {

using Clock = std::chrono::steady_clock;

// Generous bound for the system to deliver a faked key event or a focus change.
constexpr std::chrono::seconds kEventDeadline{10};

// Polls until the key reaches the wanted state or the deadline passes.
bool KeyReaches(int virtualKey, bool down) {
  const auto deadline = Clock::now() + kEventDeadline;
  while (platform::IsVirtualKeyDown(virtualKey) != down) {
    if (Clock::now() > deadline) {
      return false;
    }
  }
  return true;
}

struct VirtualKey {
  int code;
  const char* name;
#ifndef _WIN32
  KeySym keySym;
#endif
};

#ifndef _WIN32

const VirtualKey kRemoteKeys[] = {
    {0x21, "Page Up", XK_Prior},
    {0x22, "Page Down", XK_Next},
    {0x25, "Left", XK_Left},
    {0x27, "Right", XK_Right},
};

std::string CanonicalPath(const std::string& path) {
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) != nullptr ? resolved : "";
}

// The helper client, focused on its child window while it runs.
class FocusedClient {
 public:
  explicit FocusedClient(const std::vector<std::string>& options) {
    int toChild[2];
    int fromChild[2];
    if (pipe2(toChild, O_CLOEXEC) != 0 || pipe2(fromChild, O_CLOEXEC) != 0) {
      return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    const std::string file = desktop_helpers::HelperPath("platform_x11_client");
    std::vector<char*> argv{const_cast<char*>(file.c_str())};
    for (const std::string& option : options) {
      argv.push_back(const_cast<char*>(option.c_str()));
    }
    argv.push_back(nullptr);
    if (posix_spawn(&pid, file.c_str(), &actions, nullptr, argv.data(), environ) != 0) {
      pid = 0;
    }
    posix_spawn_file_actions_destroy(&actions);
    close(toChild[0]);
    close(fromChild[1]);
    input = toChild[1];
    // The client prints its window id once the focus is set, or exits.
    std::string line;
    char c = 0;
    while (pid != 0 && read(fromChild[0], &c, 1) == 1 && c != '\n') {
      line += c;
    }
    close(fromChild[0]);
    window = line.empty() ? 0 : std::stoul(line);
  }

  ~FocusedClient() {
    if (input >= 0) {
      close(input);
    }
    if (pid != 0) {
      int status = 0;
      waitpid(pid, &status, 0);
    }
  }

  FocusedClient(const FocusedClient&) = delete;
  FocusedClient& operator=(const FocusedClient&) = delete;

  Window window = 0;

 private:
  pid_t pid = 0;
  int input = -1;
};

class X11Desktop : public ::testing::Test {
 protected:
  void SetUp() override {
    if (getenv("DISPLAY") == nullptr) {
      GTEST_SKIP() << "needs an X server in $DISPLAY";
    }
    display = platform::x11::OpenDisplay();
    ASSERT_NE(display, nullptr);
  }
  void TearDown() override {
    if (display != nullptr) {
      XCloseDisplay(display);
    }
  }

  Display* display = nullptr;
};

// Only this test sets the focus, so that parallel test processes cannot take it from each
// other; only the next one presses keys.
TEST_F(X11Desktop, ForegroundIsTheFocusedClientsExecutable) {
  const std::string clientFile = CanonicalPath(desktop_helpers::HelperPath("platform_x11_client"));
  ASSERT_FALSE(clientFile.empty());
  struct Case {
    const char* label;
    std::vector<std::string> options;
  };
  const Case cases[] = {
      {"_NET_WM_PID on the focus window's top level", {"--net-wm-pid"}},
      {"no _NET_WM_PID: the server's record of the client", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    FocusedClient client(c.options);
    ASSERT_NE(client.window, 0u);
    EXPECT_EQ(platform::ForegroundProcessImagePath(), clientFile);
  }

  const Window noApplication[] = {PointerRoot, None, DefaultRootWindow(display)};
  for (Window focus : noApplication) {
    XSetInputFocus(display, focus, RevertToNone, CurrentTime);
    XSync(display, False);
    EXPECT_EQ(platform::ForegroundProcessImagePath(), "") << "focus " << focus;
  }

  // A process without a display sees nothing of a desktop with a focused client and a live
  // window; the same probe with the display sees both. (Keys are left to the key test, which
  // may run at the same time.)
  FocusedClient client({"--net-wm-pid"});
  ASSERT_NE(client.window, 0u);
  const std::vector<std::string> probe{"desktop", std::to_string(client.window)};
  EXPECT_EQ(desktop_helpers::RunHelper("platform_desktop_peer", probe, true), 0);
  EXPECT_EQ(desktop_helpers::RunHelper("platform_desktop_peer", probe, false) & (1 | 4), 1 | 4);
}

TEST_F(X11Desktop, EachRemoteKeyIsSeenOnlyWhileHeld) {
  int eventBase = 0, errorBase = 0, major = 0, minor = 0;
  ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));
  for (const VirtualKey& key : kRemoteKeys) {
    SCOPED_TRACE(key.name);
    const KeyCode keyCode = XKeysymToKeycode(display, key.keySym);
    ASSERT_NE(keyCode, 0);
    XTestFakeKeyEvent(display, keyCode, True, CurrentTime);
    XSync(display, False);
    ASSERT_TRUE(KeyReaches(key.code, true));
    for (const VirtualKey& other : kRemoteKeys) {
      EXPECT_EQ(platform::IsVirtualKeyDown(other.code), other.code == key.code) << other.name;
    }
    XTestFakeKeyEvent(display, keyCode, False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(KeyReaches(key.code, false));
  }
}

TEST_F(X11Desktop, WindowExistsFollowsTheWindowsLife) {
  const Window root = DefaultRootWindow(display);
  const Window window = XCreateSimpleWindow(display, root, 0, 0, 16, 16, 0, 0, 0);
  const Pixmap pixmap = XCreatePixmap(display, root, 4, 4, DefaultDepth(display, 0));
  XSync(display, False);
  EXPECT_TRUE(platform::WindowExists(window));
  EXPECT_TRUE(platform::WindowExists(root));

  XDestroyWindow(display, window);
  XSync(display, False);
  EXPECT_FALSE(platform::WindowExists(window));

  const uint64_t notWindows[] = {0, pixmap, 0x1FFFFFFF, 0xFFFFFFFF, (1ull << 32) | root};
  for (uint64_t id : notWindows) {
    EXPECT_FALSE(platform::WindowExists(id)) << id;
  }
  XFreePixmap(display, pixmap);
}

#else

const VirtualKey kRemoteKeys[] = {
    {0x21, "Page Up"},
    {0x22, "Page Down"},
    {0x25, "Left"},
    {0x27, "Right"},
};

void SendKey(int virtualKey, bool down) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = static_cast<WORD>(virtualKey);
  input.ki.dwFlags = KEYEVENTF_EXTENDEDKEY | (down ? 0 : KEYEVENTF_KEYUP);
  SendInput(1, &input, sizeof input);
}

TEST(Win32Desktop, WindowExistsFollowsTheWindowsLife) {
  HWND window = CreateWindowExW(0, L"STATIC", L"platform test window", WS_OVERLAPPEDWINDOW, 0, 0,
                                64, 64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  const uint64_t handle = reinterpret_cast<uintptr_t>(window);
  EXPECT_TRUE(platform::WindowExists(handle));
  DestroyWindow(window);
  EXPECT_FALSE(platform::WindowExists(handle));
  EXPECT_FALSE(platform::WindowExists(0));
}

std::string OwnExecutable() {
  std::wstring path(32768, L'\0');
  path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return platform::Utf8FromWide(path);
}

TEST(Win32Desktop, ForegroundIsThisProcessWhileItsWindowIsInFront) {
  HWND window = CreateWindowExW(0, L"STATIC", L"platform test foreground", WS_OVERLAPPEDWINDOW, 0,
                                0, 64, 64, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(window, nullptr);
  ShowWindow(window, SW_SHOW);
  SetForegroundWindow(window);
  const auto deadline = Clock::now() + kEventDeadline;
  while (GetForegroundWindow() != window && Clock::now() < deadline) {
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchMessageW(&message);
    }
  }
  ASSERT_EQ(GetForegroundWindow(), window);
  EXPECT_EQ(platform::ForegroundProcessImagePath(), OwnExecutable());
  DestroyWindow(window);
}

TEST(Win32Desktop, EachRemoteKeyIsSeenOnlyWhileHeld) {
  for (const VirtualKey& key : kRemoteKeys) {
    SCOPED_TRACE(key.name);
    SendKey(key.code, true);
    ASSERT_TRUE(KeyReaches(key.code, true));
    for (const VirtualKey& other : kRemoteKeys) {
      EXPECT_EQ(platform::IsVirtualKeyDown(other.code), other.code == key.code) << other.name;
    }
    SendKey(key.code, false);
    EXPECT_TRUE(KeyReaches(key.code, false));
  }
}

#endif

}  // namespace

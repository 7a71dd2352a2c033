// The shared fixture and helpers of the Pagora suites.
#include "tests/pdf_source/PagoraTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#else
#include <stdlib.h>
#include <unistd.h>
#endif

#include "tests/fixtures/PdfAssembly.h"
#include "tests/pdf_source/fakes/PagoraFakes.h"

namespace pagora_test {

namespace {

const char* FolderName(Folder folder) {
  switch (folder) {
    case Folder::TestEngine:
      return "test-engine";
    case Folder::MissingEntry:
      return "missing-entry";
    case Folder::PaddedStride:
      return "padded-stride";
    case Folder::BlockingOnly:
      return "blocking-only";
    case Folder::NoEngine:
      return "no-engine";
    case Folder::NoProgram:
      return "no-program";
    case Folder::MissingDependency:
      return "missing-dependency";
    case Folder::WrongKind:
      return "wrong-kind";
    case Folder::BrokenProgram:
      return "broken-program";
    case Folder::Pdfium:
      return "pdfium";
  }
  return "";
}

std::string& EventsPath() {
  static std::string path;
  return path;
}

const std::string& EventsFile() {
  return EventsPath();
}

void SetEventsFile(const std::string& path) {
  EventsPath() = path;
  std::remove(path.c_str());
#if defined(_WIN32)
  SetEnvironmentVariableA("PAGORA_TEST_ENGINE_EVENTS", path.c_str());
#else
  setenv("PAGORA_TEST_ENGINE_EVENTS", path.c_str(), 1);
#endif
}

std::string FolderPath(Folder folder) {
  return std::string(PAGORA_TEST_PLUGINS) + "/" + FolderName(folder) + "/";
}

std::string FileContents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream contents;
  contents << in.rdbuf();
  return contents.str();
}

// A page's contents: one rectangle over the whole page in the page's colour.
std::string FillContents(const ColourPage& page) {
  std::ostringstream contents;
  contents << page.colour.r / 255.0 << ' ' << page.colour.g / 255.0 << ' ' << page.colour.b / 255.0
           << " rg 0 0 " << page.width << ' ' << page.height << " re f";
  return contents.str();
}

}  // namespace

std::string WriteColourPagesPdf(const std::string& name, const std::vector<ColourPage>& pages) {
  // Objects: 1 catalog, 2 page tree, then each page and its contents.
  std::vector<std::string> objects(3 + 2 * pages.size());
  std::ostringstream kids;
  for (size_t i = 0; i < pages.size(); ++i) {
    const size_t number = 3 + 2 * i;
    std::ostringstream page;
    page << "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " << pages[i].width << ' '
         << pages[i].height << "] /Resources << >> /Contents " << number + 1 << " 0 R";
    if (pages[i].renderDelayMs != 0) page << " /TestEngineRenderDelay " << pages[i].renderDelayMs;
    if (!pages[i].fault.empty()) page << " /TestEngineFault /" << pages[i].fault;
    page << " >>";
    objects[number] = page.str();
    const std::string contents = FillContents(pages[i]);
    objects[number + 1] = "<< /Length " + std::to_string(contents.size()) + " >>\nstream\n" +
                          contents + "\nendstream";
    kids << (i == 0 ? "" : " ") << number << " 0 R";
  }
  objects[1] = "<< /Type /Catalog /Pages 2 0 R >>";
  objects[2] =
      "<< /Type /Pages /Kids [" + kids.str() + "] /Count " + std::to_string(pages.size()) + " >>";

  return WriteTestFile("pagora-" + name + ".pdf", fixtures::AssemblePdf(objects));
}

std::string WriteTestFile(const std::string& name, const std::string& file) {
  const std::string path = std::string(TEST_OUTPUT_DIR) + "/" + name;
  if (FileContents(path) == file) return path;
  // Published whole under its name, so that tests running at the same time never read a file
  // that is still being written.
  const std::string part =
      path + "." + std::to_string(std::random_device{}()) + "-" +
      std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + ".part";
  std::ofstream(part, std::ios::binary | std::ios::trunc) << file;
  if (std::rename(part.c_str(), path.c_str()) != 0) {
    // Windows replaces no file: another test published it first, or it is from an older build.
    if (FileContents(path) != file) {
      std::remove(path.c_str());
      std::rename(part.c_str(), path.c_str());
    }
    std::remove(part.c_str());
  }
  return path;
}

std::string FourColourPages() {
  return WriteColourPagesPdf(
      "four-colours",
      {{200, 100, kRed}, {200, 100, kGreen}, {200, 100, kBlue}, {200, 100, kYellow}});
}

bool HaveRealEngine() {
  return REAL_ENGINE_DIR[0] != '\0';
}

std::string PluginPath(Folder folder) {
  return FolderPath(folder) + PAGORA_PLUGIN_FILE;
}

std::string EnginePath(Folder folder) {
  return FolderPath(folder) + "pdfium.dll";
}

int EngineCounters::Count(const std::string& event) const {
  std::ifstream in(EventsFile());
  int count = 0;
  for (std::string name, value; in >> name >> value;) {
    if (name == event) ++count;
  }
  return count;
}

int EngineCounters::RendersRunning() const {
  std::map<uint32_t, int> running;
  std::ifstream in(EventsFile());
  for (std::string name, value; in >> name >> value;) {
    if (name == "render+") ++running[static_cast<uint32_t>(std::stoul(value))];
    if (name == "render-") --running[static_cast<uint32_t>(std::stoul(value))];
  }
  int count = 0;
  for (const uint32_t id : RenderProcesses()) {
    const auto found = running.find(id);
    if (found != running.end()) count += found->second;
  }
  return count;
}

int EngineCounters::Last(const std::string& event) const {
  std::ifstream in(EventsFile());
  int last = -1;
  for (std::string name, value; in >> name >> value;) {
    if (name == event) last = std::stoi(value);
  }
  return last;
}

std::ostream& operator<<(std::ostream& out, const Rgba& c) {
  return out << "(" << int(c.r) << ", " << int(c.g) << ", " << int(c.b) << ", " << int(c.a) << ")";
}

Rgba PixelAt(const host::Picture& picture, double x, double y) {
  const uint32_t column = std::min(picture.width - 1, static_cast<uint32_t>(x * picture.width));
  const uint32_t row = std::min(picture.height - 1, static_cast<uint32_t>(y * picture.height));
  const uint8_t* p = &picture.rgba[(static_cast<size_t>(row) * picture.width + column) * 4];
  return {p[0], p[1], p[2], p[3]};
}

void PagoraTest::SetUp() {
  PagoraFakes_Reset();
  // Before any render process starts, so that each inherits it.
  const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
  SetEventsFile(std::string(TEST_OUTPUT_DIR) + "/engine-events-" + test->test_suite_name() + "." +
                test->name() + ".log");
  std::string error;
  context = host::GlContext::Create(&error);
  ASSERT_NE(context, nullptr) << error;
}

void PagoraTest::TearDown() {
  // A test that failed with a dialog still held open must not hang in DeInitGL.
  PagoraFakes_HoldDialogs(0);
  PagoraFakes_AnswerDialog("");
}

host::Plugin* PagoraTest::Load(Folder folder) {
  std::string error;
  plugin = host::Plugin::Load(PluginPath(folder), &error);
  if (!plugin) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  if (!plugin->Initialise()) {
    ADD_FAILURE() << plugin->LastError();
    return nullptr;
  }
  return plugin.get();
}

std::unique_ptr<host::Instance> PagoraTest::Instantiate(uint32_t width, uint32_t height) {
  if (!plugin && !Load()) return nullptr;
  auto instance = plugin->Instantiate(width, height);
  if (!instance) ADD_FAILURE() << plugin->LastError();
  return instance;
}

Lines PagoraTest::LogFrom(size_t mark) const {
  const Lines all = plugin->Log().Lines();
  return mark < all.size() ? Lines(all.begin() + static_cast<std::ptrdiff_t>(mark), all.end())
                           : Lines();
}

size_t PagoraTest::LogSize() const {
  return plugin->Log().Lines().size();
}

bool Eventually(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!condition()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool MemoryLimitHolds(std::string& why) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
  why = "a sanitizer's shadow memory admits no data limit: none is set";
  return false;
#elif defined(_WIN32)
  HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  if (ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr) {
    why = "Wine enforces no job memory limit";
    return false;
  }
  return true;
#else
  (void)why;
  return true;
#endif
}

std::vector<uint32_t> ChangedParameters(host::Instance& instance) {
  std::vector<uint32_t> changed;
  if (auto events = instance.TakeParameterEvents()) {
    for (const FFParamEvent& event : *events) {
      if (event.flags & FF_EVENT_FLAG_VALUE) changed.push_back(event.param);
    }
  }
  return changed;
}

}  // namespace pagora_test

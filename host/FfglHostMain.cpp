// ffgl-host: loads one FFGL plug-in, prints what it declares (info) or renders it offscreen
// for a number of frames (render), printing its log lines and parameter events as they come.
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "host/Arguments.h"
#include "host/CommandLine.h"
#include "host/CrashReport.h"
#include "host/GlContext.h"
#include "host/PluginHost.h"
#include "host/PngWriter.h"

namespace {

// Exit codes must stay distinct from each other and from kExitCrashed (3), so that a calling
// script can tell a failed call, a wrong command line and a crash apart.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Flushed line by line, so that what was printed before a plug-in crash is not lost in the stdout
// buffer.
void Say(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

// Standard output is flushed first to keep the two streams in order when both go to one place.
// Returns the exit code, so callers can write `return Failure(...)`.
int Failure(const std::string& message) {
  std::fflush(stdout);
  std::fputs(("ffgl-host: " + message + "\n").c_str(), stderr);
  std::fflush(stderr);
  return kExitFailure;
}

// %g keeps at most six significant digits and drops trailing zeros: 0.5 prints as "0.5" and 1 as
// "1".
std::string Number(float value) {
  char text[32];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  return text;
}

std::string Quoted(const std::string& text) {
  return "\"" + text + "\"";
}

// Full path, so that the plug-in can find its own folder from its module file.
std::string AbsolutePath(const std::string& path) {
  // The error_code overload does not throw when the path cannot be resolved; the path is then used
  // as given.
  std::error_code error;
  const std::filesystem::path absolute =
      std::filesystem::absolute(std::filesystem::u8path(path), error);
  return error ? path : absolute.u8string();
}

// Returns a plug-in that is ready for queries and instances, or null with `error` filled from
// whichever of the two steps failed.
std::unique_ptr<host::Plugin> LoadAndInitialise(const std::string& path, std::string* error) {
  auto plugin = host::Plugin::Load(AbsolutePath(path), error);
  if (!plugin) return nullptr;
  // Set before Initialise, so that lines logged during that call are printed too. Say adds its own
  // newline, hence the trimming of trailing ones.
  plugin->Log().SetListener([](const std::string& line) {
    std::string text = line;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    Say("log: " + text);
  });
  if (!plugin->Initialise()) {
    *error = plugin->LastError();
    return nullptr;
  }
  return plugin;
}

// Builds one line such as `  0 "Speed" standard range 0 to 1 default 0.5`; options add name=value
// pairs and file parameters their extensions.
std::string DescribeParameter(const host::ParameterInfo& parameter) {
  std::string line = "  " + std::to_string(parameter.index) + " " + Quoted(parameter.name) + " " +
                     host::ParameterKindName(parameter.type);
  if (parameter.hasRange) {
    line += " range " + Number(parameter.rangeMin) + " to " + Number(parameter.rangeMax);
  }
  line += " default " +
          (parameter.IsText() ? Quoted(parameter.defaultText) : Number(parameter.defaultValue));
  if (!parameter.elements.empty()) {
    line += " elements";
    for (const host::OptionElement& element : parameter.elements) {
      line += " " + Quoted(element.name) + "=" + Number(element.value);
    }
  }
  if (parameter.type == FF_TYPE_FILE) {
    line += " extensions";
    for (const std::string& extension : parameter.fileExtensions) line += " " + Quoted(extension);
  }
  return line;
}

// Creates no GL context: only plug-in-wide calls are made here and no instance is created.
int RunInfo(const host::CommandLine& line) {
  std::string error;
  auto plugin = LoadAndInitialise(line.plugin, &error);
  if (!plugin) return Failure(error);

  const host::PluginIdentity& identity = plugin->Identity();
  Say("id: " + identity.id);
  Say("name: " + identity.name);
  Say("type: " + host::PluginTypeName(identity.type));
  Say("API version: " + std::to_string(identity.apiMajor) + "." +
      std::to_string(identity.apiMinor));
  Say("plug-in version: " + std::to_string(identity.pluginMajor) + "." +
      std::to_string(identity.pluginMinor));
  Say("description: " + identity.description);
  Say("about: " + identity.about);
  Say("parameters: " + std::to_string(plugin->Parameters().size()));
  for (const host::ParameterInfo& parameter : plugin->Parameters()) {
    Say(DescribeParameter(parameter));
  }

  const std::optional<host::Picture> thumbnail = plugin->Thumbnail();
  if (!thumbnail) {
    // A missing thumbnail is an error only when a file was asked for; otherwise it is just
    // reported as "none".
    if (!line.thumbnailPath.empty()) return Failure(plugin->LastError());
    Say("thumbnail: none");
  } else {
    std::string size = std::to_string(thumbnail->width) + "x" + std::to_string(thumbnail->height);
    if (!line.thumbnailPath.empty()) {
      if (!host::WritePng(line.thumbnailPath, *thumbnail, &error)) return Failure(error);
      size += " written to " + line.thumbnailPath;
    }
    Say("thumbnail: " + size);
  }
  // Called explicitly so that a failure reaches the exit code; the destructor path ignores the
  // result.
  if (!plugin->Deinitialise()) return Failure(plugin->LastError());
  return EXIT_SUCCESS;
}

// A --set value: the text itself for file and text kinds; otherwise a number, or the name of
// one of an option's elements.
bool ApplySetting(host::Plugin& plugin, host::Instance& instance,
                  const host::ParameterSetting& setting, std::string* error) {
  const host::ParameterInfo* parameter = plugin.FindParameter(setting.name);
  if (parameter == nullptr) {
    *error = "the plug-in has no parameter named " + Quoted(setting.name);
    return false;
  }
  bool applied = false;
  if (parameter->IsText()) {
    applied = instance.SetText(setting.name, setting.value);
  } else {
    // Element names are tried before numbers: for an element named "2" with value 0.5, "2" sets
    // 0.5. If two elements share a name, the last one wins.
    std::optional<float> value;
    for (const host::OptionElement& element : parameter->elements) {
      if (element.name == setting.value) value = element.value;
    }
    if (!value) {
      char* end = nullptr;
      const float parsed = std::strtof(setting.value.c_str(), &end);
      // The whole text must be a number: "0.5x" stops at the x and is refused, and so is an empty
      // value.
      if (setting.value.empty() || *end != '\0') {
        *error = Quoted(setting.name) + " needs a number" +
                 (parameter->elements.empty() ? "" : " or an element name") + ", not " +
                 Quoted(setting.value);
        return false;
      }
      value = parsed;
    }
    applied = instance.SetValue(setting.name, *value);
  }
  if (!applied) *error = instance.LastError();
  return applied;
}

// The declaration order matters: locals are destroyed in reverse, so on every early return the
// instance goes first, then the plug-in, and the context last. De-instantiating and freeing the
// offscreen target both need that context.
int RunRender(const host::CommandLine& line) {
  std::string error;
  auto context = host::GlContext::Create(&error);
  if (!context) return Failure("no OpenGL 4.1 core context: " + error);
  auto plugin = LoadAndInitialise(line.plugin, &error);
  if (!plugin) return Failure(error);
  auto instance = plugin->Instantiate(line.width, line.height);
  if (!instance) return Failure(plugin->LastError());

  using Clock = std::chrono::steady_clock;
  // Started after instantiation, so loading time does not count towards --seconds. The steady
  // clock is unaffected by changes to the system time.
  const Clock::time_point start = Clock::now();
  const auto interval = std::chrono::milliseconds(line.frameIntervalMs);
  uint64_t processed = 0;
  for (;;) {
    // Settings due at the same count are applied in command-line order, before the frame is drawn.
    // At processed == 0 this applies the --set options that precede any --at-frame.
    for (const host::ParameterSetting& setting : line.settings) {
      if (setting.afterFrames == processed && !ApplySetting(*plugin, *instance, setting, &error)) {
        return Failure(error);
      }
    }
    if (!instance->ProcessFrame()) return Failure(instance->LastError());
    ++processed;
    const auto events = instance->TakeParameterEvents();
    if (!events) return Failure(instance->LastError());
    for (const FFParamEvent& event : *events) {
      // The longest text, with a 10-digit parameter and 16 hex digits of flags, is 48 characters
      // plus the terminator.
      char text[64];
      std::snprintf(text, sizeof(text), "event: param %" PRIu32 " flags 0x%" PRIx64, event.param,
                    event.flags);
      Say(text);
    }
    // Tested after a frame, so at least one is rendered however short --seconds is. The pause
    // comes on top of the frame's own time: 1 second with 16 ms pauses gives at most 64 frames.
    const bool done =
        line.seconds ? std::chrono::duration<double>(Clock::now() - start).count() >= *line.seconds
                     : processed >= line.frames;
    if (done) break;
    std::this_thread::sleep_for(interval);
  }
  Say("frames: " + std::to_string(processed));

  // The picture has to be read while the instance exists, because its offscreen target goes with
  // it.
  if (!line.outputPath.empty()) {
    if (!host::WritePng(line.outputPath, instance->ReadOutput(), &error)) return Failure(error);
    Say("output: " + std::to_string(instance->Width()) + "x" + std::to_string(instance->Height()) +
        " written to " + line.outputPath);
  }
  if (!instance->Deinstantiate()) return Failure(instance->LastError());
  // Frees the offscreen target; Deinstantiate has already lowered the live count that Deinitialise
  // checks.
  instance.reset();
  if (!plugin->Deinitialise()) return Failure(plugin->LastError());
  return EXIT_SUCCESS;
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const std::optional<host::CommandLine> line =
      host::ParseCommandLine(host::Utf8Arguments(argc, argv), &error);
  if (!line) {
    std::fputs(("ffgl-host: " + error + "\n" + host::kUsage).c_str(), stderr);
    return kExitUsage;
  }
  // Installed before any plug-in code is loaded, so that a crash while loading is reported as
  // well.
  host::InstallCrashReport();
  return line->command == host::CommandLine::Command::Info ? RunInfo(*line) : RunRender(*line);
}

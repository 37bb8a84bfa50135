#include "managers/input_device.h"

#include <gtest/gtest.h>

#include "log_capture.h"
#include "managers/audio.h"
#include "managers/device_names.h"
#include "os/sim/sim_audio_host.h"
#include "support/log.h"

using namespace velloran;
using os::SampleFormat;

namespace {

constexpr os::StreamConfig kStereo48k{2, 48000, std::nullopt, SampleFormat::F32};

// Devices by name in order; nothing stands for a device whose name cannot be read.
struct World {
  std::shared_ptr<os::sim::SimAudioHost> host = std::make_shared<os::sim::SimAudioHost>();
  std::vector<std::shared_ptr<os::sim::SimInputDevice>> devices;

  World(const std::vector<std::optional<std::string>>& names, std::optional<std::size_t> default_index) {
    for (const auto& name : names) {
      auto device = host->add_device(name.value_or("unreadable"), kStereo48k);
      if (!name) device->set_name(std::unexpected(std::string("device was removed")));
      devices.push_back(device);
    }
    host->set_default_device(default_index ? devices[*default_index] : nullptr);
  }

  std::optional<std::size_t> index_of(const std::shared_ptr<os::AudioDevice>& device) const {
    for (std::size_t i = 0; i < devices.size(); ++i)
      if (devices[i] == device) return i;
    return std::nullopt;
  }
};

}  // namespace

TEST(ResolveInputDevice, PicksTheNamedDeviceOrTheDefault) {
  struct Case {
    const char* label;
    std::vector<std::optional<std::string>> names;
    std::optional<std::size_t> default_index;
    std::optional<std::string> selection;
    std::optional<std::size_t> chosen;  // nothing: the start fails
    const char* error = "";
  };
  const Case cases[] = {
      {"blanks around the name", {"Other", "USB Mic"}, 0, " \tUSB Mic\u00a0 ", 1},
      {"exact match beats an earlier relaxed one", {"usb mic", "USB Mic"}, 0, "USB Mic", 1},
      {"relaxed match ignores case", {"Headset", "usb mic"}, 0, "USB MIC", 1},
      {"relaxed match folds beyond ASCII", {"Headset", "Микрофон Écoute"}, 0, "МИКРОФОН ÉCOUTE", 1},
      {"the first of two equal names", {"Mic", "Mic"}, 1, "Mic", 0},
      {"unreadable names are skipped", {std::nullopt, "Mic"}, 0, "Mic", 1},
      {"only white space means the default", {"A", "B"}, 1, " \n ", 1},
      {"no selection means the default", {"A", "B"}, 0, std::nullopt, 0},
      {"a default with an unreadable name is still used", {std::nullopt, "B"}, 0, std::nullopt, 0},
      {"an unplugged microphone never falls back to the default", {"Built-in"}, 0, " USB Mic ", std::nullopt,
       "Audio error: Selected microphone 'USB Mic' is not available"},
      {"no default device", {}, std::nullopt, std::nullopt, std::nullopt, "Audio error: No input device available"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    World world(c.names, c.default_index);
    auto device = managers::resolve_input_device(*world.host, c.selection);
    if (c.chosen) {
      ASSERT_TRUE(device.has_value()) << device.error().message();
      EXPECT_EQ(world.index_of(*device), c.chosen);
    } else {
      ASSERT_FALSE(device.has_value());
      EXPECT_EQ(device.error().kind(), ServiceError::Kind::Audio);
      EXPECT_EQ(device.error().message(), c.error);
    }
  }
}

TEST(ResolveInputDevice, LogsWhatItChoseAndWhy) {
  World world({std::nullopt, "USB Mic"}, std::nullopt);
  fixtures::ScopedLogCapture capture;
  ASSERT_TRUE(managers::resolve_input_device(*world.host, std::string("usb mic")));
  EXPECT_EQ(capture->messages(log::Level::Debug, "core::audio_service::helpers"),
            std::vector<std::string>{"AudioService: Skipping input device with unreadable name: device was removed"});
  EXPECT_TRUE(capture->contains(log::Level::Info, "AudioService: Using selected microphone 'USB Mic'"));

  world.host->fail_enumeration("server gone");
  capture->clear();
  ASSERT_FALSE(managers::resolve_input_device(*world.host, std::string("USB Mic")));
  EXPECT_EQ(capture->messages(log::Level::Warn, "core::audio_service::helpers"),
            (std::vector<std::string>{
                "AudioService: Failed to enumerate input devices while resolving selected microphone: server gone",
                "AudioService: Selected microphone 'USB Mic' was not found; refusing fallback to default input "
                "device."}));

  world.host->set_default_device(world.devices[0]);
  capture->clear();
  ASSERT_TRUE(managers::resolve_input_device(*world.host, std::nullopt));
  EXPECT_TRUE(capture->contains(log::Level::Warn,
                                "AudioService: Using default microphone but failed to read its name: device was removed"));
}

TEST(LoopbackDeviceName, RecognisesDevicesThatCarrySystemAudio) {
  struct Case {
    std::optional<std::string> name;
    bool loopback;
  };
  const Case cases[] = {
      {"CABLE Output (VB-Audio Virtual Cable)", true},
      {"Stereo Mix (Realtek Audio)", true},
      {"  BlackHole 2ch ", true},
      {"System-Wide Capture", true},
      {"Wave Out Mix", true},
      {"Microphone (USB Audio)", false},
      {"Microphone (Virtual Audio Device)", false},  // hidden by the listing, but no loopback word
      {"Wave Out", false},
      {"   ", false},
      {std::nullopt, false},
      // Only ASCII letters are folded: the Kelvin sign would lower-case to k under full folding.
      {"LOOPBACK", true},
      {"LOOPBAC\u212A", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(managers::is_loopback_device_name(c.name), c.loopback) << c.name.value_or("<none>");
}

TEST(AudioManager, ListsPhysicalMicrophonesInOrder) {
  World world({"Microphone (USB Audio)", "Microphone (Virtual Audio Device)", std::nullopt,
               "CABLE Output (VB-Audio Virtual Cable)", "STEREO MIX", "Headset"},
              0);
  fixtures::ScopedLogCapture capture;
  auto manager = managers::AudioManager::create(world.host);
  ASSERT_TRUE(manager);
  EXPECT_TRUE(capture->contains(log::Level::Info, "AudioManager initialized with host: PulseAudio"));

  auto listed = manager->list_input_devices();
  ASSERT_TRUE(listed) << listed.error().message();
  EXPECT_EQ(*listed, (std::vector<managers::AudioDeviceInfo>{{"Microphone (USB Audio)", true}, {"Headset", false}}));
  EXPECT_EQ(capture->messages(log::Level::Debug, "managers::audio"),
            (std::vector<std::string>{"Enumerating audio input devices",
                                      "Found microphone: Microphone (USB Audio) (default: true)",
                                      "Filtering out virtual device: Microphone (Virtual Audio Device)",
                                      "Filtering out virtual device: CABLE Output (VB-Audio Virtual Cable)",
                                      "Filtering out virtual device: STEREO MIX",
                                      "Found microphone: Headset (default: false)"}));
  EXPECT_TRUE(capture->contains(log::Level::Info, "Found 2 physical microphone(s)"));

  // A hidden default marks nothing.
  world.host->set_default_device(world.devices[1]);
  EXPECT_EQ(*manager->list_input_devices(),
            (std::vector<managers::AudioDeviceInfo>{{"Microphone (USB Audio)", false}, {"Headset", false}}));
}

TEST(AudioManager, FailsWithoutPhysicalMicrophones) {
  struct Case {
    std::vector<std::optional<std::string>> names;
    std::optional<std::string> enumeration_error;
    const char* message;
  };
  const Case cases[] = {
      {{}, std::nullopt, "Audio error: No microphone found"},
      {{"What U Hear", "vb-audio point"}, std::nullopt, "Audio error: No microphone found"},
      {{"Mic"}, "server gone", "Audio error: Failed to enumerate devices: server gone"},
  };
  for (const auto& c : cases) {
    World world(c.names, std::nullopt);
    world.host->fail_enumeration(c.enumeration_error);
    fixtures::ScopedLogCapture capture;
    auto listed =
        managers::AudioManager::create(world.host)->list_input_devices();
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().kind(), AppError::Kind::Audio);
    EXPECT_EQ(listed.error().message(), c.message);
    EXPECT_EQ(capture->contains(log::Level::Error, "No physical microphones found"), !c.enumeration_error);
  }
}

/*
 * Plays the mix through PortAudio. Open starts the library, picks a device and starts a stream
 * whose callback, Pull, runs on the device's thread and takes samples from the ring that Write
 * fills. Each successful Pa_Initialize is paired with one Pa_Terminate, either on a failure path
 * in Open or in Close.
 */
#include "engine/audio/DeviceAudioOutput.h"

#include <alsa/asoundlib.h>
#include <fcntl.h>
#include <portaudio.h>
#include <unistd.h>

namespace sprout::engine {

namespace {

// Half a second of stereo frames at the mixer's rate.
constexpr size_t kRingSamples = 48000;

PaDeviceIndex FindOutput(const std::string& name) {
  if (name.empty() || name == "default") return Pa_GetDefaultOutputDevice();
  // PortAudio reports a failed count as a negative number, so the loop is then skipped and
  // paNoDevice returned.
  for (PaDeviceIndex i = 0; i < Pa_GetDeviceCount(); ++i) {
    const PaDeviceInfo* info = Pa_GetDeviceInfo(i);
    if (info && info->maxOutputChannels >= 2 && std::string(info->name).find(name) != std::string::npos) return i;
  }
  return paNoDevice;
}

// ALSA reports every card it cannot find on stderr while PortAudio looks for devices; the one
// line we log says what matters.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

// The JACK client that PortAudio tries first prints to stderr when no server runs; nothing else
// writes during the moment the host APIs start.
class QuietStderr {
 public:
  // The copy must be made before dup2 replaces the descriptor, as it is the only way back to the
  // real stderr.
  QuietStderr() : saved_(dup(STDERR_FILENO)) {
    int null = open("/dev/null", O_WRONLY);
    if (null >= 0) {
      dup2(null, STDERR_FILENO);
      close(null);
    }
  }
  ~QuietStderr() {
    if (saved_ < 0) return;
    dup2(saved_, STDERR_FILENO);
    close(saved_);
  }

 private:
  int saved_;
};

// The last argument is the object Open gave to Pa_OpenStream. An empty ring still returns
// paContinue, so the stream plays silence rather than ending.
int Pull(const void*, void* output, unsigned long frames, const PaStreamCallbackTimeInfo*, PaStreamCallbackFlags,
         void* self) {
  static_cast<DeviceAudioOutput*>(self)->Fill(static_cast<float*>(output), size_t(frames));
  return paContinue;
}

}  // namespace

DeviceAudioOutput::DeviceAudioOutput() : ring_(kRingSamples) {}

std::unique_ptr<DeviceAudioOutput> DeviceAudioOutput::Open(const std::string& name, int rate, std::string* why) {
  auto fail = [&](std::string reason) -> std::unique_ptr<DeviceAudioOutput> {
    if (why) *why = std::move(reason);
    return nullptr;
  };
  snd_lib_error_set_handler(QuietAlsa);
  PaError started;
  {
    // The inner block ends right after Pa_Initialize, which restores stderr before anything else
    // runs.
    QuietStderr quiet;
    started = Pa_Initialize();
  }
  if (started != paNoError) return fail(Pa_GetErrorText(started));
  PaDeviceIndex device = FindOutput(name);
  if (device == paNoDevice) {
    Pa_Terminate();
    return fail(name == "default" ? "the machine has no output device" : "no output device named '" + name + "'");
  }
  std::unique_ptr<DeviceAudioOutput> output(new DeviceAudioOutput());
  PaStreamParameters parameters{};
  parameters.device = device;
  parameters.channelCount = 2;
  parameters.sampleFormat = paFloat32;
  parameters.suggestedLatency = Pa_GetDeviceInfo(device)->defaultLowOutputLatency;
  PaStream* stream = nullptr;
  // The stream keeps this raw pointer, so the object must outlive it. Returning the unique_ptr
  // moves ownership but not the address.
  PaError error = Pa_OpenStream(&stream, nullptr, &parameters, rate, paFramesPerBufferUnspecified, paNoFlag,
                                &Pull, output.get());
  if (error == paNoError) error = Pa_StartStream(stream);
  // stream_ is still null here, so the destructor's Close does nothing and the library is
  // terminated just once.
  if (error != paNoError) {
    if (stream) Pa_CloseStream(stream);
    Pa_Terminate();
    return fail(std::string("the output device cannot be opened: ") + Pa_GetErrorText(error));
  }
  output->stream_ = stream;
  return output;
}

DeviceAudioOutput::~DeviceAudioOutput() { Close(); }

// The ring counts single floats, two to a frame.
void DeviceAudioOutput::Write(const float* frames, size_t count) { ring_.Push(frames, count * 2); }

void DeviceAudioOutput::Close() {
  if (!stream_) return;
  // Stopping waits for the callback to finish, so Fill is no longer using ring_ when the object
  // goes away.
  Pa_StopStream(stream_);
  Pa_CloseStream(stream_);
  Pa_Terminate();
  stream_ = nullptr;
}

}  // namespace sprout::engine

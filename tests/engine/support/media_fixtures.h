#pragma once
// Small audio files made at test time with the ffmpeg command-line tool: a
// 440 Hz sine, stereo, 44.1 kHz (48 kHz for Opus), in the common formats.
// Files live in a temporary directory removed when the process ends.

#include <string>
#include <vector>

namespace sonvela::testing {

struct MediaFixture {
  std::string format;  // "mp3", "ogg", "flac", "wav", "opus", "m4a"
  std::string path;
  double seconds = 0;
  int sample_rate = 0;
  int channels = 2;
};

// The sine in `format`, `seconds` long, encoded at `bitrate` ("128k") where
// the codec takes one. Made once per process and argument set; an empty
// path means ffmpeg failed.
const MediaFixture& sine_fixture(const std::string& format, double seconds,
                                 const std::string& bitrate = "128k");

// The formats sine_fixture knows.
std::vector<std::string> fixture_formats();

// A fresh directory under the fixtures' temporary directory.
std::string scratch_directory();

// The whole file as bytes.
std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);

// Runs a program (no shell) with its output discarded; its exit status, or
// -1 when it could not run.
int run_quietly(const std::vector<std::string>& argv);

}  // namespace sonvela::testing

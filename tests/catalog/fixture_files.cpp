/*
 * Builds small silent MP3 and WAV files on disk, tags them through TagLib, and offers plain file
 * reading and writing plus a self-removing temporary folder for tests. write_mp3 and write_wav
 * first build the audio bytes in memory and write them with write_file. They then reopen the file
 * with TagLib without reading audio properties and pass its ID3v2 tag to fill_id3v2, which turns
 * each set SongTags field into frames. Only the ID3v2 part is saved, and a failed save throws, so
 * a caller never gets an untagged fixture without an exception.
 */
#include "fixture_files.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/wavfile.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace sonvela::catalog::testing {
namespace {

// A field is written only when it is set: empty strings and zero numbers add nothing, so a default
// SongTags leaves the tag empty. Each frame made with new is handed to the tag through addFrame,
// which gives the tag ownership of it.
void fill_id3v2(TagLib::ID3v2::Tag* tag, const SongTags& tags) {
  if (!tags.title.empty()) tag->setTitle(TagLib::String(tags.title, TagLib::String::UTF8));
  // setTitle above may already have written a TIT2 frame. removeFrames drops it before the raw
  // frame is added, so the file ends up with one title frame. A Latin-1 string maps each byte to
  // one character and is written back byte for byte, so the stored bytes are the given ones
  // unchanged.
  if (tags.raw_latin1_title) {
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame("TIT2", TagLib::String::Latin1);
    const TagLib::ByteVector bytes(tags.raw_latin1_title->data(),
                                   static_cast<unsigned>(tags.raw_latin1_title->size()));
    frame->setText(TagLib::String(bytes, TagLib::String::Latin1));
    tag->removeFrames("TIT2");
    tag->addFrame(frame);
  }
  if (!tags.artist.empty()) tag->setArtist(TagLib::String(tags.artist, TagLib::String::UTF8));
  if (!tags.album.empty()) tag->setAlbum(TagLib::String(tags.album, TagLib::String::UTF8));
  if (!tags.genre.empty()) tag->setGenre(TagLib::String(tags.genre, TagLib::String::UTF8));
  if (tags.year != 0) tag->setYear(tags.year);
  if (tags.track != 0) tag->setTrack(tags.track);
  // Extra text frames share one shape, and an empty value adds no frame at all.
  const auto add_text = [tag](const char* id, const std::string& text) {
    if (text.empty()) return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(id, TagLib::String::UTF8);
    frame->setText(TagLib::String(text, TagLib::String::UTF8));
    tag->addFrame(frame);
  };
  add_text("TPE2", tags.album_artist);
  add_text("TPOS", tags.disc);
  if (tags.lyrics) {
    auto* frame = new TagLib::ID3v2::UnsynchronizedLyricsFrame(TagLib::String::UTF8);
    // The lyrics frame always gets the language code "chi", whatever language the text is in.
    frame->setLanguage("chi");
    frame->setText(TagLib::String(*tags.lyrics, TagLib::String::UTF8));
    tag->addFrame(frame);
  }
  if (tags.picture) {
    auto* frame = new TagLib::ID3v2::AttachedPictureFrame;
    // The MIME type is always image/png, whatever bytes picture holds.
    frame->setMimeType("image/png");
    frame->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    frame->setPicture(
        TagLib::ByteVector(tags.picture->data(), static_cast<unsigned>(tags.picture->size())));
    tag->addFrame(frame);
  }
}

// Appends the lowest `bytes` bytes of value, low byte first. For example, 8036 with 4 bytes
// appends 0x64 0x1F 0x00 0x00.
void put_le(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

}  // namespace

// A single check after the write catches both a failed open and a failed write, because writing to
// a stream that did not open sets its fail state.
void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_mp3(const std::string& path, const SongTags& tags, double seconds) {
  // Header FF FB 90 00: MPEG-1 Layer III, no CRC, 128 kbit/s, 44.1 kHz, no
  // padding, stereo; 417 bytes a frame, 1152 samples. All-zero side
  // information decodes as silence.
  constexpr int kFrameBytes = 417;
  // 44100 samples a second over 1152 samples a frame. One second gives 38 frames (15846 bytes),
  // and 0.2 s gives 7. std::max keeps at least one frame for tiny durations, which would otherwise
  // round down to zero.
  const int frames = std::max(1, static_cast<int>(seconds * 44100 / 1152));
  std::string audio;
  audio.reserve(static_cast<size_t>(frames) * kFrameBytes);
  for (int i = 0; i < frames; ++i) {
    std::string frame(kFrameBytes, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);
    frame[2] = static_cast<char>(0x90);
    audio += frame;
  }
  write_file(path, audio);
  // The second argument false skips reading audio properties. ID3v2Tag(true) creates an ID3v2 tag
  // when the file has none yet.
  TagLib::MPEG::File file(path.c_str(), false);
  fill_id3v2(file.ID3v2Tag(true), tags);
  if (!file.save(TagLib::MPEG::File::ID3v2)) throw std::runtime_error("cannot tag " + path);
}

void write_wav(const std::string& path, const SongTags& tags, double seconds) {
  constexpr std::uint32_t kRate = 8000;
  // At the default 0.5 s this gives 4000 samples and 8000 data bytes. The RIFF size is then 36 +
  // 8000: the 36 counts "WAVE", the 8-byte fmt header, the 16-byte fmt body and the 8-byte data
  // header.
  const auto samples = static_cast<std::uint32_t>(seconds * kRate);
  std::string wav = "RIFF";
  put_le(wav, 36 + samples * 2, 4);
  wav += "WAVEfmt ";
  put_le(wav, 16, 4);
  put_le(wav, 1, 2);  // PCM
  put_le(wav, 1, 2);  // mono
  put_le(wav, kRate, 4);
  put_le(wav, kRate * 2, 4);  // bytes per second
  put_le(wav, 2, 2);          // block align
  put_le(wav, 16, 2);         // bits per sample
  wav += "data";
  put_le(wav, samples * 2, 4);
  wav.append(samples * 2, '\0');
  write_file(path, wav);
  TagLib::RIFF::WAV::File file(path.c_str(), false);
  fill_id3v2(file.ID3v2Tag(), tags);
  if (!file.save(TagLib::RIFF::WAV::File::ID3v2)) throw std::runtime_error("cannot tag " + path);
}

// mkdtemp rewrites the XXXXXX in the string's own buffer, so pattern.data() must be writable.
// path_ is set only once the folder exists.
TemporaryFolder::TemporaryFolder() {
  std::string pattern =
      (std::filesystem::temp_directory_path() / "sonvela-catalog-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("cannot make a temporary folder");
  path_ = pattern;
}

// The error_code overload keeps removal failures from throwing out of the destructor.
TemporaryFolder::~TemporaryFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

}  // namespace sonvela::catalog::testing

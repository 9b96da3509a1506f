/*
 * Reads song-file tags through TagLib for the catalog. read_audio_tags opens a path read-only and
 * sorts failures into unreadable, unknown format or no audio stream; otherwise it fills the title,
 * artist, album and details, and records whether lyrics and a picture are embedded. The
 * read_embedded_* functions fetch the lyrics text or the picture bytes, either by path or from a
 * descriptor the caller already holds. Every path runs prepare_taglib first, which installs
 * TagLib's process-wide listener and string handlers only once. Picture lookup picks a reader by
 * the file's concrete TagLib type.
 */
#include "catalog/audio_tags.h"

#include "catalog/legacy_text.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/flacfile.h>
#include <taglib/flacpicture.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/infotag.h>
#include <taglib/mp4coverart.h>
#include <taglib/mp4file.h>
#include <taglib/mp4tag.h>
#include <taglib/mpegfile.h>
#include <taglib/oggflacfile.h>
#include <taglib/opusfile.h>
#include <taglib/tag.h>
#include <taglib/tdebuglistener.h>
#include <taglib/tfilestream.h>
#include <taglib/tpropertymap.h>
#include <taglib/vorbisfile.h>
#include <taglib/wavfile.h>
#include <taglib/xiphcomment.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>

namespace sonvela::catalog {
namespace {

// Years, track and disc numbers beyond this are not real ones.
constexpr unsigned kMaxTagNumber = 9999;

// TagLib reports damaged files on stderr; the catalog counts them instead.
class QuietTagLib : public TagLib::DebugListener {
 public:
  // Drops every message, so damaged files print nothing.
  void printMessage(const TagLib::String&) override {}
};

// Cuts the field at its first NUL byte, so zero padding after the text is never decoded. The
// remaining bytes are then decoded with the GBK-or-Latin-1 fallback and handed to TagLib as UTF-8.
TagLib::String legacy_tag_text(const TagLib::ByteVector& data) {
  std::string_view bytes(data.data(), data.size());
  bytes = bytes.substr(0, bytes.find('\0'));
  return TagLib::String(utf8_from_legacy_bytes(bytes, LegacyFallback::gbk_or_latin1),
                        TagLib::String::UTF8);
}

// ID3 text marked as Latin-1 (and every ID3v1 tag) is, in Chinese MP3s,
// mostly GBK; read it as UTF-8 or GBK where it is valid as such.
class LegacyId3v2Text : public TagLib::ID3v2::Latin1StringHandler {
 public:
  TagLib::String parse(const TagLib::ByteVector& data) const override {
    return legacy_tag_text(data);
  }
};

class LegacyId3v1Text : public TagLib::ID3v1::StringHandler {
 public:
  // Also trims surrounding whitespace, which the padding of fixed-width ID3v1 fields leaves
  // behind.
  TagLib::String parse(const TagLib::ByteVector& data) const override {
    return legacy_tag_text(data).stripWhiteSpace();
  }
};

// The handlers are static because TagLib keeps only their addresses, so they must outlive every
// read. call_once installs them a single time, even when several threads read tags at once. They
// are global to TagLib and so affect every ID3 read in the process.
void prepare_taglib() {
  static QuietTagLib listener;
  static LegacyId3v2Text id3v2_text;
  static LegacyId3v1Text id3v1_text;
  static std::once_flag once;
  std::call_once(once, [] {
    TagLib::setDebugListener(&listener);
    TagLib::ID3v2::Tag::setLatin1StringHandler(&id3v2_text);
    TagLib::ID3v1::Tag::setStringHandler(&id3v1_text);
  });
}

// A song opened for reading only: TagLib's own opening asks for writing
// too, and closing a file opened so tells the folder watcher it was written.
struct OpenedFile {
  // Held by unique_ptr because FileRef receives only a raw pointer to it and does not own it.
  std::unique_ptr<TagLib::FileStream> stream;
  TagLib::FileRef ref;  // declared after the stream, so it goes first
};

// If the path cannot be opened, ref stays default-constructed, that is null; callers test isNull()
// before use. audio_properties decides whether TagLib also reads lengths and rates, with the Fast
// read style.
OpenedFile open_file(const std::string& path, bool audio_properties) {
  prepare_taglib();
  OpenedFile opened;
  opened.stream = std::make_unique<TagLib::FileStream>(path.c_str(), /*openReadOnly=*/true);
  if (!opened.stream->isOpen()) return opened;
  opened.ref =
      TagLib::FileRef(opened.stream.get(), audio_properties, TagLib::AudioProperties::Fast);
  return opened;
}

std::string to_utf8(const TagLib::String& text) { return text.to8Bit(/*unicode=*/true); }

// Accepts the keys LYRICS, any LYRICS:<description> and UNSYNCEDLYRICS, and returns the first
// value that is not blank. Keys are checked in the map's own order. The returned text is not
// trimmed.
std::optional<std::string> lyrics_of(const TagLib::FileRef& file) {
  const TagLib::PropertyMap properties = file.file()->properties();
  for (const auto& [key, values] : properties) {
    const bool lyrics_key = key == "LYRICS" || key.startsWith("LYRICS:") || key == "UNSYNCEDLYRICS";
    if (!lyrics_key) continue;
    for (const auto& value : values) {
      if (!value.stripWhiteSpace().isEmpty()) return to_utf8(value);
    }
  }
  return std::nullopt;
}

// "3" or "3/12": the number before the slash; 0 when there is none.
std::uint16_t leading_number(const TagLib::String& text) {
  const std::string digits = text.stripWhiteSpace().to8Bit();
  unsigned value = 0;
  for (const char ch : digits) {
    if (ch < '0' || ch > '9') break;
    // The value is capped at every digit, so long digit runs cannot overflow. For example "123456"
    // goes 1, 12, 123, 1234, then min(12345, 9999) gives 9999 and stays there. A leading "/" or
    // letter gives 0.
    value = std::min(value * 10 + static_cast<unsigned>(ch - '0'), kMaxTagNumber);
  }
  return static_cast<std::uint16_t>(value);
}

// Returns the first non-blank value of key, trimmed. It returns an empty string when the key is
// absent or every value is blank.
std::string first_value(const TagLib::PropertyMap& properties, const char* key) {
  const auto found = properties.find(key);
  if (found == properties.end()) return {};
  for (const auto& value : found->second) {
    if (!value.stripWhiteSpace().isEmpty()) return to_utf8(value.stripWhiteSpace());
  }
  return {};
}

// The length and bitrate come from the audio properties even when tag is null. The tag-based
// fields are filled only when a tag exists.
SongDetails details_of(const TagLib::Tag* tag, const TagLib::PropertyMap& properties,
                       const TagLib::AudioProperties& audio) {
  SongDetails details;
  // A negative length becomes 0, and the bitrate is clamped to the uint16 range before the cast.
  details.duration_seconds = static_cast<std::uint32_t>(std::max(0, audio.lengthInSeconds()));
  details.bitrate_kbps = static_cast<std::uint16_t>(std::clamp(audio.bitrate(), 0, 65535));
  if (tag == nullptr) return details;
  details.album_artist = first_value(properties, "ALBUMARTIST");
  details.genre = to_utf8(tag->genre().stripWhiteSpace());
  // Several genres come joined by " / " (ID3v2.4 lists); the first names the song.
  if (const auto joined = details.genre.find(" / "); joined != std::string::npos) {
    // Example: "Pop / Rock" becomes "Pop". A genre without " / " is kept whole.
    details.genre.resize(joined);
  }
  // Capping at 9999 before the cast means the value always fits in uint16 unchanged.
  details.year = static_cast<std::uint16_t>(std::min(tag->year(), kMaxTagNumber));
  details.track_number = static_cast<std::uint16_t>(std::min(tag->track(), kMaxTagNumber));
  if (const auto disc = properties.find("DISCNUMBER");
      disc != properties.end() && !disc->second.isEmpty()) {
    // Only the first DISCNUMBER value is parsed; "2/3" gives 2.
    details.disc_number = leading_number(disc->second.front());
  }
  return details;
}

// Returns the first front-cover picture at once. Otherwise it returns the first non-empty picture
// of any type, and nullopt when every APIC frame is empty or not a picture frame.
std::optional<std::string> picture_from_id3v2(TagLib::ID3v2::Tag* tag) {
  if (tag == nullptr) return std::nullopt;
  const TagLib::ID3v2::FrameList& frames = tag->frameListMap()["APIC"];
  std::optional<std::string> first;
  for (TagLib::ID3v2::Frame* frame : frames) {
    auto* picture = dynamic_cast<TagLib::ID3v2::AttachedPictureFrame*>(frame);
    if (picture == nullptr || picture->picture().isEmpty()) continue;
    std::string bytes(picture->picture().data(), picture->picture().size());
    if (picture->type() == TagLib::ID3v2::AttachedPictureFrame::FrontCover) return bytes;
    if (!first) first = std::move(bytes);
  }
  return first;
}

// The same rule as for ID3v2 (front cover first, else the first non-empty one), applied to FLAC
// picture blocks.
std::optional<std::string> picture_from_list(const TagLib::List<TagLib::FLAC::Picture*>& pictures) {
  std::optional<std::string> first;
  for (TagLib::FLAC::Picture* picture : pictures) {
    if (picture == nullptr || picture->data().isEmpty()) continue;
    std::string bytes(picture->data().data(), picture->data().size());
    if (picture->type() == TagLib::FLAC::Picture::FrontCover) return bytes;
    if (!first) first = std::move(bytes);
  }
  return first;
}

std::optional<std::string> picture_from_xiph(TagLib::Ogg::XiphComment* comment) {
  if (comment == nullptr) return std::nullopt;
  return picture_from_list(comment->pictureList());
}

// The covr item is checked with contains() first. Its entries carry no cover type, so the first
// non-empty one is taken.
std::optional<std::string> picture_from_mp4(TagLib::MP4::Tag* tag) {
  if (tag == nullptr || !tag->contains("covr")) return std::nullopt;
  const TagLib::MP4::CoverArtList covers = tag->item("covr").toCoverArtList();
  for (const auto& cover : covers) {
    if (!cover.data().isEmpty()) return std::string(cover.data().data(), cover.data().size());
  }
  return std::nullopt;
}

std::optional<std::string> picture_of(const TagLib::FileRef& ref) {
  TagLib::File* file = ref.file();
  // Formats that match none of the casts below give nullopt.
  if (auto* mpeg = dynamic_cast<TagLib::MPEG::File*>(file)) {
    return mpeg->hasID3v2Tag() ? picture_from_id3v2(mpeg->ID3v2Tag()) : std::nullopt;
  }
  if (auto* flac = dynamic_cast<TagLib::FLAC::File*>(file)) {
    // A native FLAC file's own picture blocks win; its Xiph comment is consulted only when those
    // blocks hold nothing.
    if (auto picture = picture_from_list(flac->pictureList())) return picture;
    return flac->hasXiphComment() ? picture_from_xiph(flac->xiphComment()) : std::nullopt;
  }
  if (auto* vorbis = dynamic_cast<TagLib::Ogg::Vorbis::File*>(file))
    return picture_from_xiph(vorbis->tag());
  if (auto* opus = dynamic_cast<TagLib::Ogg::Opus::File*>(file))
    return picture_from_xiph(opus->tag());
  if (auto* ogg_flac = dynamic_cast<TagLib::Ogg::FLAC::File*>(file))
    return picture_from_xiph(ogg_flac->tag());
  if (auto* mp4 = dynamic_cast<TagLib::MP4::File*>(file)) return picture_from_mp4(mp4->tag());
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file)) {
    return wav->hasID3v2Tag() ? picture_from_id3v2(wav->ID3v2Tag()) : std::nullopt;
  }
  return std::nullopt;
}

// Relaxed ordering suffices because this is a bare count that orders no other data.
std::atomic<std::size_t> tag_reads{0};

}  // namespace

std::size_t song_files_opened_for_tags() { return tag_reads.load(std::memory_order_relaxed); }

AudioTags read_audio_tags(const std::string& path) {
  AudioTags tags;
  tag_reads.fetch_add(1, std::memory_order_relaxed);
  // TagLib does not say why it could not open a file; a plain open does.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  // Here open() itself failed, e.g. for a missing file or missing permission, so the file is
  // reported as unreadable rather than as an unknown format.
  if (fd < 0) {
    tags.problem = TagProblem::unreadable;
    return tags;
  }
  ::close(fd);
  // This descriptor served only for the check above; TagLib opens the file again on its own.
  const OpenedFile opened = open_file(path, /*audio_properties=*/true);
  const TagLib::FileRef& file = opened.ref;
  // isNull covers a failed open or an unsupported extension, and isValid covers contents TagLib
  // rejected.
  if (file.isNull() || !file.file()->isValid()) {
    tags.problem = TagProblem::unknown_format;
    return tags;
  }
  // A file with a known extension but no audio TagLib can find is not a song.
  const TagLib::AudioProperties* audio = file.audioProperties();
  // A sample rate of 0 means TagLib found no audio stream it could use.
  if (audio == nullptr || audio->sampleRate() <= 0) {
    tags.problem = TagProblem::no_audio_stream;
    return tags;
  }
  // Set only after all three checks have passed; on each early return it stays false and problem
  // says why.
  tags.readable = true;
  if (const TagLib::Tag* tag = file.tag()) {
    tags.title = to_utf8(tag->title().stripWhiteSpace());
    tags.artist = to_utf8(tag->artist().stripWhiteSpace());
    tags.album = to_utf8(tag->album().stripWhiteSpace());
  }
  // file.tag() may be null; details_of then fills only the audio fields.
  tags.details = details_of(file.tag(), file.file()->properties(), *audio);
  // A WAV file's tag() is its ID3v2 chunk only; many tools write the RIFF
  // INFO list instead.
  if (auto* wav = dynamic_cast<TagLib::RIFF::WAV::File*>(file.file());
      wav != nullptr && wav->hasInfoTag()) {
    const TagLib::RIFF::Info::Tag* info = wav->InfoTag();
    // INFO values fill only fields the ID3v2 chunk left empty, so ID3v2 text takes precedence.
    if (tags.title.empty()) tags.title = to_utf8(info->title().stripWhiteSpace());
    if (tags.artist.empty()) tags.artist = to_utf8(info->artist().stripWhiteSpace());
  }
  // Only presence is kept here. The text and the bytes can be fetched later with
  // read_embedded_lyrics and read_embedded_picture.
  tags.has_lyrics = lyrics_of(file).has_value();
  tags.has_picture = picture_of(file).has_value();
  return tags;
}

std::optional<std::string> read_embedded_lyrics(const std::string& path) {
  // Skips audio properties and the isValid check. These reads are not counted in tag_reads.
  const OpenedFile opened = open_file(path, /*audio_properties=*/false);
  if (opened.ref.isNull()) return std::nullopt;
  return lyrics_of(opened.ref);
}

std::optional<std::string> read_embedded_picture(const std::string& path) {
  const OpenedFile opened = open_file(path, /*audio_properties=*/false);
  if (opened.ref.isNull()) return std::nullopt;
  return picture_of(opened.ref);
}

}  // namespace sonvela::catalog

namespace sonvela::catalog {
namespace {

// TagLib reading a descriptor of the caller's: the stream gets a duplicate,
// which it closes itself.
template <typename Read>
auto read_from_descriptor(int fd, Read read)
    -> decltype(read(std::declval<const TagLib::FileRef&>())) {
  prepare_taglib();
  // The duplicate is closed by FileStream when it goes out of scope, while the caller's fd stays
  // open. Under POSIX, a duplicate shares the file offset with the original descriptor. The return
  // type is deduced from read, so nullopt suits both optional results.
  const int own = ::dup(fd);
  if (own < 0) return std::nullopt;
  TagLib::FileStream stream(own, /*openReadOnly=*/true);
  const TagLib::FileRef file(&stream, /*readAudioProperties=*/false);
  if (file.isNull()) return std::nullopt;
  return read(file);
}

}  // namespace

std::optional<std::string> read_embedded_lyrics(int fd) {
  return read_from_descriptor(fd, lyrics_of);
}

std::optional<std::string> read_embedded_picture(int fd) {
  return read_from_descriptor(fd, picture_of);
}

}  // namespace sonvela::catalog

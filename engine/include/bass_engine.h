#ifndef SONVELA_BASS_ENGINE_H
#define SONVELA_BASS_ENGINE_H
/*
 * The Sonvela audio engine: a shared library with a small C interface in the
 * manner of a classic channel-based sound library. Streams are opened from a
 * file, from memory or from an http/https URL and decoded by FFmpeg in
 * threads of their own; every playing channel is mixed into one output.
 *
 * Conventions
 *  - A channel (stream) is named by a 32-bit handle; 0 means "no stream" and
 *    is what a failed open returns. Handles count up, so a freed handle does
 *    not name a later stream.
 *  - Positions and lengths are signed 64-bit counts of bytes of the stream's
 *    decoded 16-bit PCM at its own sample rate and channel count; -1 means
 *    failure. Mode BASS_POS_BYTE (0) is the only position mode.
 *  - Boolean results are 32-bit: nonzero for success, 0 for failure.
 *  - The position is what has been handed to the output, not what has been
 *    decoded. Setting a position takes effect at once: reading it back gives
 *    the position set.
 *  - At the end of a stream (or when its source fails for good) the channel
 *    stops by itself with its position equal to its length, and the length
 *    becomes exact from then on.
 *  - Every function may be called from any thread, also while decoding runs.
 *    BASS_StreamFree and BASS_Free return only after the threads they started
 *    have ended. Nothing is ever printed.
 *
 * Devices for BASS_Init: -1 the system's default output (falling back to the
 * no-sound device when the machine has no output), 0 the no-sound device on
 * which channels play in real time against the engine's own clock, 1.. the
 * system's outputs in order.
 */
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(SONVELA_ENGINE_BUILD)
#define BASS_API __attribute__((visibility("default")))
#else
#define BASS_API
#endif

typedef uint32_t HSTREAM;
typedef int32_t BASS_BOOL;

/* Called on the stream's reading thread with each block of bytes received
 * from the network, and once with buffer NULL and length 0 at its end. */
typedef void DOWNLOADPROC(const void* buffer, uint32_t length, void* user);

enum {
  BASS_DEVICE_DEFAULT = -1,
  BASS_DEVICE_NOSOUND = 0,
};

enum {
  BASS_POS_BYTE = 0,
};

enum {
  BASS_ACTIVE_STOPPED = 0,
  BASS_ACTIVE_PLAYING = 1,
  BASS_ACTIVE_STALLED = 2,
  BASS_ACTIVE_PAUSED = 3,
};

/* BASS_ChannelGetTags: the 128-byte ID3v1 block ("TAG" ...), NUL-terminated
 * after its 128 bytes. */
#define BASS_TAG_ID3 0u

/* BASS_ChannelGetData: a 256-sample FFT of what is about to be heard,
 * channels mixed, Hann window, giving 128 float magnitudes (bin n is
 * n * output rate / 256 Hz; a full-scale sine on a bin gives 1.0). Without
 * this flag, `length` bytes of the 32-bit float output samples about to be
 * heard are copied. */
#define BASS_DATA_FFT256 0x80000000u

BASS_API BASS_BOOL BASS_Init(int32_t device, uint32_t freq, uint32_t flags, void* window,
                             const void* clsid);
BASS_API BASS_BOOL BASS_Free(void);
BASS_API BASS_BOOL BASS_SetVolume(float volume);
BASS_API float BASS_GetVolume(void);

/* mem 0: `file` is a NUL-terminated path and the stream covers `length` bytes
 * (0: to the end) starting `offset` bytes into the file. mem nonzero: `file`
 * points at `length` bytes of the caller's memory, which are read in place
 * and must stay valid until the stream is freed; the stream starts `offset`
 * bytes into them. */
BASS_API HSTREAM BASS_StreamCreateFile(BASS_BOOL mem, const void* file, int64_t offset,
                                       int64_t length, uint32_t flags);
/* An http:// or https:// URL, starting `offset` bytes into the resource.
 * Returns once decoding can start; connecting and each read time out after
 * 5 seconds. */
BASS_API HSTREAM BASS_StreamCreateURL(const char* url, uint32_t offset, uint32_t flags,
                                      DOWNLOADPROC* proc, void* user);
BASS_API BASS_BOOL BASS_StreamFree(HSTREAM handle);

BASS_API BASS_BOOL BASS_ChannelPlay(uint32_t handle, BASS_BOOL restart);
BASS_API BASS_BOOL BASS_ChannelPause(uint32_t handle);
BASS_API BASS_BOOL BASS_ChannelStop(uint32_t handle);
BASS_API uint32_t BASS_ChannelIsActive(uint32_t handle);
BASS_API int64_t BASS_ChannelGetPosition(uint32_t handle, uint32_t mode);
BASS_API BASS_BOOL BASS_ChannelSetPosition(uint32_t handle, int64_t position, uint32_t mode);
BASS_API int64_t BASS_ChannelGetLength(uint32_t handle, uint32_t mode);
BASS_API const char* BASS_ChannelGetTags(uint32_t handle, uint32_t tags);
/* Returns the number of bytes written to `buffer`, or (uint32_t)-1. */
BASS_API uint32_t BASS_ChannelGetData(uint32_t handle, void* buffer, uint32_t length);
BASS_API double BASS_ChannelBytes2Seconds(uint32_t handle, int64_t position);
BASS_API int64_t BASS_ChannelSeconds2Bytes(uint32_t handle, double seconds);

#ifdef __cplusplus
}
#endif

#endif

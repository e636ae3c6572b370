// libvorbisfile (Ogg Vorbis decoding for the Ogg sounds), opened with the
// first Ogg sound instead of linked into the program.
#pragma once

#define OV_EXCLUDE_STATIC_CALLBACKS
#include <vorbis/vorbisfile.h>

struct VorbisFileLibrary {
    // The opened library, or null when it cannot be opened (said once on
    // the standard error stream).
    static const VorbisFileLibrary* get();

    // The entry points the program uses, named after vorbisfile's without
    // "ov_".
    decltype(&::ov_open_callbacks) open_callbacks;
    decltype(&::ov_clear) clear;
    decltype(&::ov_comment) comment;
    decltype(&::ov_info) info;
    decltype(&::ov_time_total) time_total;
    decltype(&::ov_time_seek) time_seek;
    decltype(&::ov_pcm_seek) pcm_seek;
    decltype(&::ov_raw_seek) raw_seek;
    decltype(&::ov_read) read;
};

/*
 * Loads five FFmpeg libraries at run time and gathers their entry points into one table of
 * function pointers. get() hands out that table, calling open() under a lock until one attempt
 * succeeds. open() takes the libraries one after another, fills the table through resolve(), and
 * gives back null if anything is absent. The reason for the latest failure sits in one shared
 * string, which openOne() and resolve() write and openError() returns.
 */
#include "kelp/FFmpegLibrary.h"

#include <dlfcn.h>

#include <initializer_list>
#include <mutex>

namespace kelp {

namespace {

// The major version comes from the headers this code is compiled with, so the library opened has
// the struct layouts and signatures the callers were built against. AV_STRINGIFY expands its
// argument before quoting it: a major of N gives "libavutil.so.N".
#define KELP_SONAME(name, major) "lib" name ".so." AV_STRINGIFY(major)

// A later success does not clear this text, so it means something only after get() has returned
// null.
std::string& failure() {
    static std::string text;
    return text;
}

// Finds one entry point; false (with the reason kept) when it is missing.
template <typename Pointer>
bool resolve(void* handle, const char* name, Pointer& into) {
    // dlsym() knows nothing of signatures: the type comes from the table member passed in, which
    // must match the function that the string names.
    into = reinterpret_cast<Pointer>(dlsym(handle, name));
    if (!into)
        failure() = std::string("FFmpeg has no ") + name;
    return into != nullptr;
}

void* openOne(const char* soname) {
    // RTLD_LOCAL: FFmpeg's names stay out of the program's namespace.
    void* handle = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        // dlerror() may return null, from which a std::string cannot be built; the soname then
        // serves as the reason.
        const char* reason = dlerror();
        failure() = reason ? reason : soname;
    }
    return handle;
}

// Lets go of the libraries a failed open took, so that they hold no
// address space until the next try.
void closeAll(std::initializer_list<void*> handles) {
    for (void* handle : handles)
        if (handle)
            dlclose(handle);
}

const FFmpegLibrary* open() {
    // Each step runs only if the one before gave a handle. The first failure's reason is therefore
    // not overwritten, and a null resample stands for a failure anywhere in the chain.
    void* util = openOne(KELP_SONAME("avutil", LIBAVUTIL_VERSION_MAJOR));
    void* codec = util ? openOne(KELP_SONAME("avcodec", LIBAVCODEC_VERSION_MAJOR)) : nullptr;
    void* format = codec ? openOne(KELP_SONAME("avformat", LIBAVFORMAT_VERSION_MAJOR)) : nullptr;
    void* scale = format ? openOne(KELP_SONAME("swscale", LIBSWSCALE_VERSION_MAJOR)) : nullptr;
    void* resample =
        scale ? openOne(KELP_SONAME("swresample", LIBSWRESAMPLE_VERSION_MAJOR)) : nullptr;
    if (!resample) {
        // Handles after the failed one are null and get skipped: without avformat the list is
        // {util, codec, null, null}.
        closeAll({util, codec, format, scale});
        return nullptr;
    }
    // Static because get() hands out its address for the rest of the run. A retry fills the same
    // object again.
    static FFmpegLibrary library;
    FFmpegLibrary& l = library;
    // The chain stops at the first absent name, so failure() tells which one it was. A function
    // added to the table needs its own line here, or its pointer is not filled in.
    const bool complete =
        resolve(util, "av_frame_alloc", l.av_frame_alloc) &&
        resolve(util, "av_frame_free", l.av_frame_free) &&
        resolve(util, "av_frame_get_buffer", l.av_frame_get_buffer) &&
        resolve(util, "av_frame_make_writable", l.av_frame_make_writable) &&
        resolve(util, "av_frame_unref", l.av_frame_unref) &&
        resolve(util, "av_strerror", l.av_strerror) &&
        resolve(util, "av_log_set_level", l.av_log_set_level) &&
        resolve(util, "av_channel_layout_default", l.av_channel_layout_default) &&
        resolve(util, "av_channel_layout_uninit", l.av_channel_layout_uninit) &&
        resolve(util, "av_channel_layout_copy", l.av_channel_layout_copy) &&
        resolve(util, "av_channel_layout_compare", l.av_channel_layout_compare) &&
        resolve(util, "av_rescale_q", l.av_rescale_q) &&
        resolve(util, "av_malloc", l.av_malloc) && resolve(util, "av_free", l.av_free) &&
        resolve(util, "av_get_bytes_per_sample", l.av_get_bytes_per_sample) &&
        resolve(util, "av_dict_set", l.av_dict_set) && resolve(util, "av_dict_free", l.av_dict_free) &&
        resolve(codec, "avcodec_find_encoder", l.avcodec_find_encoder) &&
        resolve(codec, "avcodec_find_decoder", l.avcodec_find_decoder) &&
        resolve(codec, "avcodec_alloc_context3", l.avcodec_alloc_context3) &&
        resolve(codec, "avcodec_open2", l.avcodec_open2) &&
        resolve(codec, "avcodec_free_context", l.avcodec_free_context) &&
        resolve(codec, "avcodec_parameters_from_context", l.avcodec_parameters_from_context) &&
        resolve(codec, "avcodec_parameters_to_context", l.avcodec_parameters_to_context) &&
        resolve(codec, "avcodec_send_frame", l.avcodec_send_frame) &&
        resolve(codec, "avcodec_receive_packet", l.avcodec_receive_packet) &&
        resolve(codec, "avcodec_send_packet", l.avcodec_send_packet) &&
        resolve(codec, "avcodec_receive_frame", l.avcodec_receive_frame) &&
        resolve(codec, "avcodec_flush_buffers", l.avcodec_flush_buffers) &&
        resolve(codec, "av_packet_alloc", l.av_packet_alloc) &&
        resolve(codec, "av_packet_free", l.av_packet_free) &&
        resolve(codec, "av_packet_rescale_ts", l.av_packet_rescale_ts) &&
        resolve(codec, "av_packet_unref", l.av_packet_unref) &&
        resolve(format, "av_guess_format", l.av_guess_format) &&
        resolve(format, "avformat_alloc_output_context2", l.avformat_alloc_output_context2) &&
        resolve(format, "avformat_new_stream", l.avformat_new_stream) &&
        resolve(format, "avio_open", l.avio_open) &&
        resolve(format, "avio_closep", l.avio_closep) &&
        resolve(format, "avformat_write_header", l.avformat_write_header) &&
        resolve(format, "av_interleaved_write_frame", l.av_interleaved_write_frame) &&
        resolve(format, "av_write_trailer", l.av_write_trailer) &&
        resolve(format, "avformat_free_context", l.avformat_free_context) &&
        resolve(format, "avformat_alloc_context", l.avformat_alloc_context) &&
        resolve(format, "avformat_open_input", l.avformat_open_input) &&
        resolve(format, "avformat_find_stream_info", l.avformat_find_stream_info) &&
        resolve(format, "avformat_close_input", l.avformat_close_input) &&
        resolve(format, "av_find_best_stream", l.av_find_best_stream) &&
        resolve(format, "av_read_frame", l.av_read_frame) &&
        resolve(format, "av_seek_frame", l.av_seek_frame) &&
        resolve(format, "avio_alloc_context", l.avio_alloc_context) &&
        resolve(format, "avio_context_free", l.avio_context_free) &&
        resolve(scale, "sws_getCachedContext", l.sws_getCachedContext) &&
        resolve(scale, "sws_scale", l.sws_scale) &&
        resolve(scale, "sws_freeContext", l.sws_freeContext) &&
        resolve(resample, "swr_alloc_set_opts2", l.swr_alloc_set_opts2) &&
        resolve(resample, "swr_init", l.swr_init) &&
        resolve(resample, "swr_convert", l.swr_convert) &&
        resolve(resample, "swr_get_out_samples", l.swr_get_out_samples) &&
        resolve(resample, "swr_free", l.swr_free);
    if (!complete) {
        // Pointers already found do not outlive their libraries, so the table must not reach a
        // caller from here.
        closeAll({util, codec, format, scale, resample});
        return nullptr;
    }
    // The codecs' progress notes are not the program's output; errors
    // reach the caller through the reader's and writer's own messages.
    l.av_log_set_level(AV_LOG_ERROR);
    // The handles stay open on success, since the table's pointers are valid only while the
    // libraries are loaded.
    return &library;
}

}  // namespace

const FFmpegLibrary* FFmpegLibrary::get() {
    // Kept once opened; an open that failed (no room to map the libraries
    // under an address-space limit, say) is tried again at the next use.
    static std::mutex opening;
    static const FFmpegLibrary* library = nullptr;
    // The lock covers both the test and the opening, so threads arriving together do not fill the
    // table at the same time.
    std::lock_guard<std::mutex> hold(opening);
    if (!library)
        library = open();
    return library;
}

const std::string& FFmpegLibrary::openError() { return failure(); }

std::string FFmpegLibrary::describe(int code) const {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    // Inside the class this name is the table's own pointer, so the table must have been opened. A
    // negative result means FFmpeg has no text for the code, and the bare number is shown instead.
    if (av_strerror(code, text, sizeof text) < 0)
        return "FFmpeg error " + std::to_string(code);
    return text;
}

}  // namespace kelp

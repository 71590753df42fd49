/*
 * Turns a ClipSpec into the bytes of an AVI file by encoding it to disk and reading it back.
 * MakeClip owns the temporary folder and reports failures to gtest, while Write sets up the
 * container and encoders, paints the pictures and makes the tone. Drain carries a frame from an
 * encoder into the container. The order is fixed: encoders open before the header, frames follow
 * it, and both encoders are flushed before the trailer.
 */
#include "tests/media/movie/clip_maker.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace movietest {
namespace {

// Owns the container and the encoders, so an early return from Write frees whatever was made so
// far. The streams are borrowed: they belong to oc and go with it.
struct Muxer {
    AVFormatContext* oc = nullptr;
    AVCodecContext* video = nullptr;
    AVCodecContext* audio = nullptr;
    AVStream* vs = nullptr;
    AVStream* as = nullptr;
    ~Muxer() {
        avcodec_free_context(&video);
        avcodec_free_context(&audio);
        if (oc) {
            // The output is closed while oc is still there, since pb is a field of it.
            if (oc->pb) avio_closep(&oc->pb);
            avformat_free_context(oc);
        }
    }
};

// Sends one frame and writes the packets that are ready. A null frame flushes the encoder. Running
// out of packets is success, either because the encoder wants more input (EAGAIN) or because it is
// finished (EOF).
bool Drain(Muxer& m, AVCodecContext* ctx, AVStream* stream, const AVFrame* frame) {
    if (avcodec_send_frame(ctx, frame) < 0) return false;
    AVPacket* pkt = av_packet_alloc();
    int r;
    while ((r = avcodec_receive_packet(ctx, pkt)) >= 0) {
        // Writing the header may change the stream's time base, so encoder ticks are converted
        // here and not assumed to match.
        av_packet_rescale_ts(pkt, ctx->time_base, stream->time_base);
        pkt->stream_index = stream->index;
        if (av_interleaved_write_frame(m.oc, pkt) < 0) {
            av_packet_free(&pkt);
            return false;
        }
    }
    av_packet_free(&pkt);
    return r == AVERROR(EAGAIN) || r == AVERROR_EOF;
}

bool Write(const ClipSpec& spec, const std::string& path) {
    Muxer m;
    if (avformat_alloc_output_context2(&m.oc, nullptr, "avi", path.c_str()) < 0) return false;

    const AVCodec* vc = avcodec_find_encoder(AV_CODEC_ID_MPEG4);
    if (!vc) return false;
    m.vs = avformat_new_stream(m.oc, nullptr);
    m.video = avcodec_alloc_context3(vc);
    m.video->width = spec.width;
    m.video->height = spec.height;
    m.video->time_base = AVRational{1, spec.fps};
    m.video->framerate = AVRational{spec.fps, 1};
    m.video->pix_fmt = AV_PIX_FMT_YUV420P;
    // A group of one makes each picture a key frame, and the pinned quantiser below keeps the
    // colours close to the requested ones.
    m.video->gop_size = 1;
    m.video->qmin = m.video->qmax = 2;
    if (avcodec_open2(m.video, vc, nullptr) < 0) return false;
    avcodec_parameters_from_context(m.vs->codecpar, m.video);
    m.vs->time_base = m.video->time_base;

    constexpr int kRate = 22050;
    if (spec.audio) {
        const AVCodec* ac = avcodec_find_encoder(AV_CODEC_ID_PCM_S16LE);
        if (!ac) return false;
        m.as = avformat_new_stream(m.oc, nullptr);
        m.audio = avcodec_alloc_context3(ac);
        m.audio->sample_rate = kRate;
        m.audio->sample_fmt = AV_SAMPLE_FMT_S16;
        av_channel_layout_default(&m.audio->ch_layout, 1);
        m.audio->time_base = AVRational{1, kRate};
        if (avcodec_open2(m.audio, ac, nullptr) < 0) return false;
        avcodec_parameters_from_context(m.as->codecpar, m.audio);
        m.as->time_base = m.audio->time_base;
    }
    if (avio_open(&m.oc->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return false;
    if (avformat_write_header(m.oc, nullptr) < 0) return false;

    SwsContext* sws = sws_getContext(spec.width, spec.height, AV_PIX_FMT_BGRA, spec.width, spec.height,
                                     AV_PIX_FMT_YUV420P, SWS_POINT, nullptr, nullptr, nullptr);
    AVFrame* frame = av_frame_alloc();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = spec.width;
    frame->height = spec.height;
    av_frame_get_buffer(frame, 0);
    std::vector<uint8_t> bgra(size_t(spec.width) * spec.height * 4);
    // Whole samples for one picture: 22050 / 10 is 2205.
    const int samples_per_frame = kRate / spec.fps;
    int64_t sample = 0;
    bool ok = true;
    for (size_t i = 0; ok && i < spec.colours.size(); ++i) {
        for (int y = 0; y < spec.height; ++y)
            for (int x = 0; x < spec.width; ++x) {
                uint32_t c = spec.split && x < spec.width / 2 ? spec.left_colour : spec.colours[i];
                uint8_t* p = &bgra[(size_t(y) * spec.width + x) * 4];
                // 0xRRGGBB becomes B, G, R, A in memory: 0xFF0000 is stored as 0, 0, 255, 255.
                p[0] = uint8_t(c), p[1] = uint8_t(c >> 8), p[2] = uint8_t(c >> 16), p[3] = 0xFF;
            }
        // The encoder may still hold a reference to the last picture's buffer, so it must not be
        // overwritten in place.
        av_frame_make_writable(frame);
        const uint8_t* src[1] = {bgra.data()};
        int stride[1] = {spec.width * 4};
        sws_scale(sws, src, stride, 0, spec.height, frame->data, frame->linesize);
        frame->pts = int64_t(i);
        ok = Drain(m, m.video, m.vs, frame);
        if (ok && m.audio) {
            AVFrame* a = av_frame_alloc();
            a->format = AV_SAMPLE_FMT_S16;
            a->sample_rate = kRate;
            av_channel_layout_default(&a->ch_layout, 1);
            a->nb_samples = samples_per_frame;
            av_frame_get_buffer(a, 0);
            auto* pcm = reinterpret_cast<int16_t*>(a->data[0]);
            for (int s = 0; s < samples_per_frame; ++s, ++sample)
                pcm[s] = int16_t(8000.0 * std::sin(double(sample) * 2.0 * 3.14159265358979 * 440.0 / kRate));
            // The loop has already moved sample past this block; the second one starts at 4410 -
            // 2205 = 2205.
            a->pts = sample - samples_per_frame;
            ok = Drain(m, m.audio, m.as, a);
            av_frame_free(&a);
        }
    }
    av_frame_free(&frame);
    sws_freeContext(sws);
    if (!ok) return false;
    if (!Drain(m, m.video, m.vs, nullptr)) return false;
    if (m.audio && !Drain(m, m.audio, m.as, nullptr)) return false;
    return av_write_trailer(m.oc) >= 0;
}

}  // namespace

std::string MakeClip(const ClipSpec& spec) {
    // mkdtemp fills in the X's in place and returns a pointer into tmpl, so tmpl must live as long
    // as dir.
    std::string tmpl = (std::filesystem::temp_directory_path() / "orven4-clip-XXXXXX").string();
    char* dir = mkdtemp(tmpl.data());
    if (!dir) {
        ADD_FAILURE() << "no temporary folder";
        return {};
    }
    std::string path = std::string(dir) + "/clip.avi";
    bool ok = Write(spec, path);
    std::string bytes;
    // Write's Muxer is gone by now, so the file is closed and complete when it is read.
    if (ok) {
        std::ifstream in(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::filesystem::remove_all(dir);
    if (!ok || bytes.empty()) ADD_FAILURE() << "the clip could not be made with libavcodec";
    return bytes;
}

}  // namespace movietest

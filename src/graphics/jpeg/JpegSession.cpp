#include "JpegSession.h"

#include <cstdio>
#include <cstring>

#include "../Background.h"
#include "../Limits.h"

// No object with a destructor may live in any function of this file: a fatal libjpeg error
// leaves through longjmp, which would skip it.

namespace {

JpegSession* SessionOf(j_common_ptr cinfo) {
    return static_cast<JpegSession*>(cinfo->client_data);
}

[[noreturn]] void Abort(JpegSession* session, const char* reason) {
    std::snprintf(session->message, sizeof session->message, "%s", reason);
    std::longjmp(session->jump, 1);
}

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
    JpegSession* session = SessionOf(cinfo);
    (*cinfo->err->format_message)(cinfo, session->message);
    std::longjmp(session->jump, 1);
}

// Warnings (corrupt data the decoder works around, a file cut short) are counted, never printed.
void EmitMessage(j_common_ptr cinfo, int level) {
    if (level < 0) ++cinfo->err->num_warnings;
}

void OutputMessage(j_common_ptr) {}

// Blocks in one row of MCUs of the current scan: the work of reading that row.
uint64_t BlocksPerRow(const jpeg_decompress_struct& cinfo) {
    uint64_t blocks =
        uint64_t{cinfo.MCUs_per_row} * uint64_t(cinfo.blocks_in_MCU > 0 ? cinfo.blocks_in_MCU : 1);
    // A scan of one component reads v_samp_factor rows of blocks per row of MCUs.
    if (cinfo.comps_in_scan == 1 && cinfo.cur_comp_info[0])
        blocks *= uint64_t(cinfo.cur_comp_info[0]->v_samp_factor);
    return blocks;
}

// Called by libjpeg before each row of input or output. A damaged progressive file can hold
// thousands of scans, each a pass over the whole picture; stop before that becomes a hang.
void Progress(j_common_ptr common) {
    auto* cinfo = reinterpret_cast<j_decompress_ptr>(common);
    JpegSession* session = SessionOf(common);
    if (cinfo->input_scan_number > Limits::kMaxJpegScans) Abort(session, "too many scans");
    if (Background::StopRequested()) Abort(session, "stopped: the picture is no longer wanted");
    if (cinfo->input_scan_number != session->lastScan ||
        cinfo->input_iMCU_row != session->lastRow) {
        session->lastScan = cinfo->input_scan_number;
        session->lastRow = cinfo->input_iMCU_row;
        session->blocksVisited += BlocksPerRow(*cinfo);
        if (session->blocksVisited > session->maxBlocksVisited)
            Abort(session, "too much work for the picture's size");
    }
}

// Blocks of the whole picture, all components: one full pass over it.
uint64_t PictureBlocks(const jpeg_decompress_struct& cinfo) {
    uint64_t blocks = 0;
    for (int i = 0; i < cinfo.num_components; ++i)
        blocks +=
            uint64_t{cinfo.comp_info[i].width_in_blocks} * cinfo.comp_info[i].height_in_blocks;
    return blocks;
}

}  // namespace

bool JpegSessionOpen(JpegSession* session, const uint8_t* data, size_t size) {
    session->cinfo.err = jpeg_std_error(&session->errorManager);
    session->errorManager.error_exit = ErrorExit;
    session->errorManager.emit_message = EmitMessage;
    session->errorManager.output_message = OutputMessage;
    session->cinfo.client_data = session;
    if (setjmp(session->jump)) return false;
    jpeg_create_decompress(&session->cinfo);
    session->cinfo.mem->max_memory_to_use = Limits::kMaxJpegDecoderMemory;
    session->progress.progress_monitor = Progress;
    session->cinfo.progress = &session->progress;
    session->lastScan = -1;
    jpeg_mem_src(&session->cinfo, data, static_cast<unsigned long>(size));
    jpeg_read_header(&session->cinfo, TRUE);
    session->maxBlocksVisited =
        Limits::kMaxJpegPasses * PictureBlocks(session->cinfo) + Limits::kJpegBlockAllowance;
    return true;
}

bool JpegSessionSetOutput(JpegSession* session, unsigned scaleNum, J_COLOR_SPACE space) {
    if (setjmp(session->jump)) return false;
    session->cinfo.scale_num = scaleNum;
    session->cinfo.scale_denom = 8;
    session->cinfo.out_color_space = space;
    jpeg_calc_output_dimensions(&session->cinfo);
    return true;
}

bool JpegSessionRead(JpegSession* session, uint8_t* pixels, size_t stride) {
    if (setjmp(session->jump)) return false;
    jpeg_start_decompress(&session->cinfo);
    while (session->cinfo.output_scanline < session->cinfo.output_height) {
        JSAMPROW row = pixels + size_t{session->cinfo.output_scanline} * stride;
        // The source never suspends, so no row read means the decoder is stuck.
        if (jpeg_read_scanlines(&session->cinfo, &row, 1) != 1) Abort(session, "no row decoded");
    }
    jpeg_finish_decompress(&session->cinfo);
    return true;
}

void JpegSessionClose(JpegSession* session) {
    jpeg_destroy_decompress(&session->cinfo);
}

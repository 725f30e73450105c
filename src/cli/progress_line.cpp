/*
 * Keeps the file name, step and record count between calls and redraws them as one terminal line,
 * at once when a file or step begins, otherwise at most every 100 ms.
 */
#include "cli/progress_line.h"

#include "core/file_path.h"

namespace quillon {

namespace {

void writeAll(std::FILE* stream, const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stream);
    // The text ends without a newline, so a buffered stream could hold it back if it were not
    // flushed.
    std::fflush(stream);
}

} // namespace

void ProgressLine::startFile(const std::string& name) {
    m_file = PrintableName(name); // a name may hold what a terminal takes as a command
    m_step = 0;
    m_steps = 0;
    m_done = 0;
    draw(true);
}

void ProgressLine::startStep(int number, int count) {
    m_step = number;
    m_steps = count;
    m_done = 0;
    draw(true);
}

void ProgressLine::records(std::size_t done) {
    m_done = done;
    draw(false);
}

void ProgressLine::position(std::size_t, std::size_t done) {
    // Stores the count without drawing; a later draw, such as one from progress(), shows it.
    m_done = done;
}

void ProgressLine::progress(int) {
    draw(false);
}

void ProgressLine::clear() {
    if (m_enabled && m_shown) {
        writeAll(m_stream, "\r\x1b[K");
        m_shown = false;
    }
}

void ProgressLine::draw(bool now) {
    if (!m_enabled)
        return;
    const auto time = std::chrono::steady_clock::now();
    // An update 40 ms after the last draw is skipped, but its count stays in m_done for the next
    // one.
    if (!now && time - m_last < std::chrono::milliseconds(100))
        return;
    m_last = time;
    std::string line = "\r\x1b[K" + m_file;
    if (m_steps > 0)
        line += "  step " + std::to_string(m_step) + "/" + std::to_string(m_steps);
    if (m_done > 0)
        line += "  " + std::to_string(m_done) + " records";
    writeAll(m_stream, line);
    m_shown = true;
}

} // namespace quillon

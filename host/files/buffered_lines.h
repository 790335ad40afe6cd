// The line files' buffers seen in place, for a reader that decides a line
// where its bytes lie in the input's buffer and builds its output line in
// the output's buffer, instead of having read_line and write_line copy
// them. What it takes is what read_line would have delivered and consumed,
// and what it adds is what write_line would have added; whatever cannot be
// done in place (a line that runs past the buffer, the end of the data, a
// read or a write to make) is left to read_line and write_line, untouched.
//
// Inline, as they run for every line. Thread: filter_thread, like
// read_line and write_line, holding the input through a batch_hold and the
// output for each line it adds there (output_room to add_output).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "host/errors/run_time_error.h"
#include "host/files/entry_locks.h"
#include "host/files/file_table.h"
#include "host/files/line_stops.h"

namespace host {

// An input and an output of a line loop, seen in place. Made once both
// are opened, before the loop, so that no line looks them up again.
// REQUIRES: neither file is opened or closed while this lives.
class lines_in_place {
 public:
  lines_in_place(std::int32_t input_file, std::int32_t output_file)
      : input_file_(input_file),
        input_(entry_open_for(input_file, file_mode::input)),
        output_(entry_open_for(output_file, file_mode::output)) {}
  lines_in_place(const lines_in_place&) = delete;
  lines_in_place& operator=(const lines_in_place&) = delete;

  // Holds the input for a batch of lines done in place, and for the
  // read_line and statement checks made inside it, which then take nothing
  // themselves: a lock taken and given back once a batch (a buffer's worth
  // of lines), not once a line. The output is not held across the batch:
  // every line's end test asks the input's file system for its length, and
  // a file system that stalls there must not keep a road that ends the
  // process from writing the output out. Every call below but the
  // constructor's REQUIRES one alive.
  class batch_hold {
   public:
    explicit batch_hold(const lines_in_place& files) : input_(files.input_) {}

   private:
    const entry_hold input_;
  };

  // The line loop's end test, end_of_file(input_file): the same answer,
  // length query and errors, without looking the number up again on every
  // line. A number that is not open as an input takes end_of_file itself.
  bool end_of_input() const {
    if (input_ == nullptr) [[unlikely]]
      return end_of_file(input_file_);
    return input_at_end(*input_);
  }

  // The input's bytes that wait in its buffer, from the reader's position
  // to the end of the buffer. The byte just past the view is a line end of
  // our own (LF), so a scan for the end of a line needs no bound test, and
  // buffer_slack bytes in all may be read there. Empty when an error is
  // pending, when the input is not open, or when every buffered byte has
  // been read.
  std::string_view input() const {
    if (pending_error != 0 || input_ == nullptr) return {no_bytes, 0};
    const std::int64_t offset = input_->position - input_->buffer_start;
    if (offset < 0 ||
        offset >= static_cast<std::int64_t>(input_->buffer_length)) {
      return {no_bytes, 0};
    }
    const auto from = static_cast<std::size_t>(offset);
    return {input_->buffer.get() + from, input_->buffer_length - from};
  }

  // Consumes a line of `length` bytes at the start of *bytes, a view that
  // input() gave or that this left, and the line end after it, exactly as
  // read_line would (CR or LF, with the next byte when it is the other one;
  // the input is at its end afterwards when byte 26 follows); leaves in
  // *bytes what input() would give now, and returns true. Returns false and
  // changes nothing when the line end's second byte, or the byte after the
  // line end that tells whether data follows, lies past the buffer.
  // REQUIRES: nothing read but through this since *bytes was given;
  // (*bytes)[length] is a CR or an LF within it.
  bool take_line(std::string_view* bytes, std::size_t length) {
    const unsigned char partner =
        line_end_partner(static_cast<unsigned char>((*bytes)[length]));
    std::size_t taken = length + 1;
    if (taken == bytes->size()) return false;
    if (static_cast<unsigned char>((*bytes)[taken]) == partner) {
      ++taken;
      if (taken == bytes->size()) return false;
    }
    input_->position += static_cast<std::int64_t>(taken);
    input_->past_end =
        static_cast<unsigned char>((*bytes)[taken]) == end_of_data_byte;
    bytes->remove_prefix(taken);
    return true;
  }

  // Whether the output is open, so that lines may be added in place.
  bool output_open() const { return output_ != nullptr; }

  // Room for a line of `size` bytes, its CR LF included, at the end of the
  // output's buffer, followed by buffer_slack bytes that may be overwritten
  // but are not kept; the output is held from here to add_output. Null,
  // holding nothing, when the buffer lacks the room (write_line then writes
  // the buffer out first), or when a road that ends the process has taken
  // the output (write_line then waits for the end). REQUIRES: the output
  // open, no error pending.
  char* output_room(std::size_t size) const {
    if (!output_->lock.try_lock()) return nullptr;
    if (size > output_buffer_size - output_->buffer_length) {
      output_->lock.unlock();
      return nullptr;
    }
    return output_->buffer.get() + output_->buffer_length;
  }

  // Keeps the `size` bytes written into the room that output_room gave,
  // and gives the output back.
  void add_output(std::size_t size) {
    output_->buffer_length += size;
    output_->lock.unlock();
  }

 private:
  // The view of no bytes, with the line end and the slack after it.
  static constexpr char no_bytes[buffer_slack] = {static_cast<char>(line_feed)};

  static file_entry* entry_open_for(std::int32_t file_number, file_mode mode) {
    file_entry* const entry = find_entry(file_number);
    return entry != nullptr && entry->mode == mode ? entry : nullptr;
  }

  const std::int32_t input_file_;
  file_entry* const input_;
  file_entry* const output_;
};

}  // namespace host

// The file side of one task of the `vortanix` tool: where its input comes
// from, where its output goes, and the input's removal after success.
//
// Inputs are read until their end, never by their size, and only as far as
// the work can use: a named input that is not a regular file (a FIFO, a
// device, a socket, a file of /proc or /sys) is read only with -c or -f,
// decided before it is opened, so that nothing blocks. Outputs go through
// SaveFile (an unnamed file given its name only when complete), which
// without -f refuses to replace an existing file; with -f a symbolic link at
// the output path is replaced itself, and its target is never written. An
// output file takes over its input's permission bits, times and, where the
// process may set them, owner and group. Data for standard output is handed
// back in the report instead, so that the batch writes it in input order.
#ifndef VORTANIX_VORTANIX_TASK_IO_H_
#define VORTANIX_VORTANIX_TASK_IO_H_

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "common/byte_source.h"
#include "common/byte_stream.h"
#include "decoder/bit_reader.h"
#include "decoder/decoder_state.h"
#include "platform/atomic_save.h"
#include "vortanix/cli_options.h"
#include "vortanix/file_report.h"
#include "vortanix/tree_inputs.h"

namespace vortanix {

// The largest extent of a file that decoding can touch. The reader starts
// 16 bytes into the header's 32 KiB block and crosses at most 255 block
// boundaries, so it fetches from HeaderBase + 16 up to the end of the 255th
// block, HeaderBase + 255 * 32 KiB; a wrap only sends it back to HeaderBase,
// within the same span. With the header behind a prefix (HeaderBase 32) that
// is 32 + 16 + 8,355,824 bytes. Whatever a file holds beyond is never read,
// so the first kDecoderReach bytes decode exactly as the whole file.
inline constexpr int64_t kDecoderReach = static_cast<int64_t>(ReachFrom(kPrefixSize));
static_assert(kDecoderReach == 8355872);

struct OutputTarget {
  bool ToStdout = false;
  std::string Path;  // the output file, unless ToStdout
};

// -o FILE; else standard output for -c or standard input; else the name
// derived from the input for the mode (FILE.vtx, or FILE without .vtx),
// below --output-dir when given. Throws EPathRefused.
OutputTarget ChooseOutput(const CliOptions& options, std::string_view input);

// As ChooseOutput, for the stream at `offset` inside `input`: FILE.<offset>.
OutputTarget ChooseStreamOutput(const CliOptions& options, std::string_view input, uint64_t offset);

// The name that messages use for a target: "(stdout)" for standard output.
std::string DisplayName(const OutputTarget& target);

// Whether the task may go on to read `input`. False, with a warning in the
// report, for a named input that is not a regular file without -c or -f, and
// for an input with other hard links that --rm would remove without -f.
// Throws EFOpenError for a missing input or a directory.
bool MayTake(const CliOptions& options, std::string_view input, FileReport& report);

// The files that -r found in trees, with their places: opened below their
// tree's held directory, never through a symbolic link, for the rest of the
// run. Set once, before the batch starts.
void UseTreePlaces(TreePlaces places);

// An input file kept open from its read to its removal, with the directory
// that holds its name.
struct InputHold;

struct LoadedInput {
  ByteStream Image;  // position 0
  // False when the input goes on beyond what was read.
  bool Complete = true;
  // The size of a regular file, and what its output takes over from it.
  std::optional<uint64_t> FileSize;
  std::optional<FileMetadata> Metadata;
  // A named input, open: what DeliverOutput checks it against.
  std::shared_ptr<InputHold> Hold;
};

// The input ("-": standard input) for compressing: at most the 16,777,215
// bytes a Vortanix file holds. A larger input is refused as soon as it is
// known to be larger, without reading the rest. A regular file whose size or
// times differ after the read from what they were at the open throws
// EInputChanged, as does LoadForDecoding.
LoadedInput LoadForCompression(std::string_view input);

// The input for decoding, testing and listing: at most kDecoderReach bytes,
// and no more than 40 when neither offset 0 nor 32 holds the magic. A
// regular file of 2 GiB or more gets vortanix-dec's message without being
// read.
LoadedInput LoadForDecoding(std::string_view input);

// Opens the input ("-": standard input) to be read in pieces, with the
// messages of LoadFile; a file found in a tree is opened as
// LoadForCompression opens it.
std::unique_ptr<ByteSource> OpenInPieces(std::string_view input);

// Throws EOutputExists when the target is a file that is in the way and -f
// was not given; checked before the coding, so that none is done in vain.
void CheckOutputFree(const CliOptions& options, const OutputTarget& target);

// Writes `data` to the target, then removes the input if --rm asks for it.
// Below --output-dir, every directory is made or opened one component at a
// time, never through a symbolic link. `loaded`, when given, is the input
// that was read: its metadata goes over to the output, and it must be
// unchanged before anything is written (else EInputChanged) and before it is
// removed (else it stays, as an error); a name that no longer names the file
// read is not removed, with a warning. Failures pass on as Exceptions; a
// failed removal is a warning.
void DeliverOutput(const CliOptions& options, std::string_view input, const OutputTarget& target,
                   std::span<const uint8_t> data, const LoadedInput* loaded, FileReport& report);

}  // namespace vortanix

#endif  // VORTANIX_VORTANIX_TASK_IO_H_

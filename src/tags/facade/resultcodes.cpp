/*
 * Turns a facade result code (TTagsResult) into the fixed English message shown for it, one string
 * per known code, with a catch-all for any other number.
 */
#include "tags/facade/tagtypes.h"

namespace tags {

// Two unknown cases differ: trUnknownError is a known code and reads "Unknown error occured.",
// while any int with no case here, negative ones included, falls to default and reads "Unknown
// error code.".
std::string ErrorCodeToText(int code) {
    switch (code) {
    case trSuccess: return "Success.";
    case trNoTagFound: return "No tag found.";
    case trFileNotFound: return "Specified file not found.";
    case trEmptyTag: return "Tag is empty.";
    case trEmptyFrames: return "Tag contains only empty frames.";
    case trErrorOpeningFile: return "Error opening file.";
    case trErrorReadingFile: return "Error reading file.";
    case trErrorWritingFile: return "Error writing file.";
    case trCorruptFile: return "Error: corrupt file.";
    case trUnsupportedTagVersion: return "Error: not supported tag version.";
    case trUnsupportedFileFormat: return "Error: not supported file format.";
    // This code and the next both concern the BASS audio library: the first means BASS is not
    // loaded in the process, the second that the text-reading export could not be found.
    case trAudioLibraryNotLoaded: return "Error: BASS has not yet been loaded into this process.";
    case trAudioLibraryExportMissing: return "Error: acquiring BASS_ChannelGetTexts() function from BASS.dll.";
    case trTagDoesNotFit: return "Error: tag doesn't fit into the file.";
    case trFileLocked: return "Error: file is locked. Need exclusive access to write tag to this file.";
    // Our own ASF writer gives 16 and 18; nothing gives 15 or 17.
    case trWMARuntimeMissing: return "Error: WMA support is missing.";
    case trWMAEditorFailed: return "Error: not a WMA file, or its header is damaged.";
    case trWMAHeaderInfoFailed: return "Error: cannot read the WMA header.";
    case trWMAAttributeCountFailed: return "Error: a WMA attribute is too large for the file's header.";
    case trMP4stcoUpdateFailed: return "Error: updating MP4 'stco' atom.";
    case trMP4co64UpdateFailed: return "Error: updating MP4 'co64' atom.";
    case trUnknownError: return "Unknown error occured.";
    default: return "Unknown error code.";
    }
}

}  // namespace tags

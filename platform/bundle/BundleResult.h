#pragma once
// BundleResult — one result code for every operation of the bundle container (platform/bundle).
//
// Opening, reading and building bundles answers one of these instead of a boolean, so a caller
// can tell a missing file from a damaged one from a file of a newer format. Every operation that
// can fail also gives a readable text (the `error` of its result or request) naming the file,
// the entry and what was wrong with it. Nothing in the container throws for bad input.
namespace Platform {

enum class BundleResult : int {
    Ok = 0,
    NotFound = 1,           // the bundle file (or a source file of a build) does not exist
    NotAZip = 2,            // the file exists but is not a readable zip archive
    ReadError = 3,          // reading the file or an entry failed (damaged data, bad checksum)
    MissingIndex = 4,       // the archive holds no bundle index entry
    BadMagic = 5,           // the index entry does not start with the index signature
    UnsupportedVersion = 6, // the index is of a format version (or with flags) this reader does not know
    Truncated = 7,          // the index ends in the middle of a field
    InvalidIndex = 8,       // the index is complete but wrong: bad or repeated names, trailing bytes
    EntryMismatch = 9,      // an indexed asset's entry is missing from the archive or has another size
    AlreadyLoaded = 10,     // a bundle of the same name is open already
    UnknownAsset = 11,      // the bundle holds no asset of that name
    WrongType = 12,         // the asset exists but is of another type than the one asked for
    InvalidAsset = 13,      // the asset's bytes do not make an object of its type (a malformed template)
    Unloaded = 14,          // the bundle was unloaded before the request finished
    InvalidArgument = 15,   // an empty name, a description that cannot be built
    WriteError = 16,        // writing a bundle file failed
    SceneNotFound = 17,     // no open bundle holds a scene of that name
};

// "Ok", "NotFound", ... for logs.
const char* BundleResultName(BundleResult result);

} // namespace Platform

#pragma once
// Internal to the zip layer: what must happen before libzip is used from several threads.
//
// libzip (1.7 as Debian ships it) computes two capability masks the first time any archive is
// opened and keeps them in unguarded statics, the "read" mask first and the "write" mask a call
// later. A second thread that opens an archive in between sees the read mask set but the write
// mask still at its all-bits placeholder, concludes that its perfectly writable file source cannot
// be written and refuses the open: "Read-only archive" for ZIP_TRUNCATE, or a silently read-only
// archive otherwise. Only the first opens of a process can meet it, which made it a rare fault
// of tools that start several writers at once (packtool's package pool).
namespace Platform::ZipDetail {

// Makes libzip settle that state once, before the first real open. Cheap after the first call;
// every open of the zip layer calls it, and it also runs while the program starts.
void PrepareLibzip();

} // namespace Platform::ZipDetail

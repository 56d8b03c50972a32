// What a fork() finds of the stand-in host and the shared pool: a child made while another thread
// renders inherits copies of their locks as that thread held them, and none of the pool's
// threads. Handlers around fork() hold every one of those locks across it, so each is free in the
// child, and rebuild the pool there; the parent carries on as before. POSIX only: nothing on
// Windows, which has no fork().
#pragma once

namespace minihost {

// Installs the handlers, once for the process; every host and the shared pool call it as they
// come into being, before any of their locks can be held.
void InstallForkHandlers();

}  // namespace minihost

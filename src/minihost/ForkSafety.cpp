// The fork handlers: the host's locks and the pool's taken before fork() in one fixed order (the
// order in which the code nests them: string tables, the hosts, the recycler, the pool), released
// after it in the reverse one; the child also rebuilds the pool.
#include "ForkSafety.h"

#include "BlockRecycler.h"
#include "HostState.h"
#include "Services.h"
#include "WorkerPool.h"

#if !defined(_WIN32)
#include <pthread.h>
#endif

namespace minihost {
namespace {

#if !defined(_WIN32)
void BeforeFork() {
  detail::LockStringTablesForFork();
  HostState::LockEveryHostForFork();
  LockRecyclerForFork();
  WorkerPool::Shared().LockForFork();
}

void AfterForkInParent() {
  WorkerPool::Shared().UnlockAfterFork();
  UnlockRecyclerAfterFork();
  HostState::UnlockEveryHostAfterFork();
  detail::UnlockStringTablesAfterFork();
}

void AfterForkInChild() {
  WorkerPool::Shared().RebuildAfterFork();
  ForgetPreparationsAfterFork();
  UnlockRecyclerAfterFork();
  HostState::UnlockEveryHostAfterFork();
  detail::UnlockStringTablesAfterFork();
}
#endif

}  // namespace

void InstallForkHandlers() {
#if !defined(_WIN32)
  // Refused only for want of memory: the process then runs as it would without the handlers.
  static const int installed = pthread_atfork(BeforeFork, AfterForkInParent, AfterForkInChild);
  static_cast<void>(installed);
#endif
}

}  // namespace minihost

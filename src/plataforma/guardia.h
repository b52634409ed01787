// guardia: the process's guard, which ends the process groups of the children it is
// told of once this process has ended, however it ended: a normal exit, a signal, a
// crash, SIGKILL. Nothing of this process runs after a SIGKILL, so the guard is a
// process of its own.
//
// The guard is a small /bin/sh (builtins only, no environment, its own process group,
// deaf to the hang-up, interrupt, quit and termination signals) reading lines from a
// socket whose other end only this process holds (close-on-exec, so no child of ours
// keeps it): "+{group}" when a child started, "-{group}" when it is about to be
// reaped. The kernel closes that end when this process goes, in any way; the guard
// then reads the end of its input, sends SIGKILL to every group it still holds (and
// to the group's leader), and exits. A group is forgotten before its leader is reaped,
// while the leader's pid, and so the group's id, cannot belong to anyone else: the
// guard never signals a group whose leader was reaped.
//
// Why not a parent-death signal: it reaches only the direct child, not its group, and
// it fires when the thread that started the child ends, not the process.
//
// Owns: the guard process (started on the first `vigilar`, and again when a write
// finds it gone, with every group still held sent again) and the set of groups held.
//
// Threads: both calls are safe from any thread; one mutex guards the socket, the
// guard's pid and the set, and the writes (one short line each) happen under it.
//
// Failures: none reach the caller. A guard that cannot be started leaves the children
// unguarded (they still end with their runs and at the exit steps); the next
// `vigilar` tries again.
#pragma once

#include <sys/types.h>

#include <optional>

namespace plataforma::guardia {

// The group led by `grupo` (a child just started, leading its own group) ends when
// this process ends.
void vigilar(pid_t grupo);

// The group's leader is about to be reaped: the guard forgets it.
void olvidar(pid_t grupo);

// The guard's pid while it runs (for the tests).
std::optional<pid_t> pid_de_la_guardia();

}  // namespace plataforma::guardia

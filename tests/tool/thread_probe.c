/* SPDX-License-Identifier: MIT */
/* Preloaded into resolutionctl by the exec tests: the process has a second thread from its
 * start, as a program that qemu-user runs has qemu's own threads beside it. */
#include <pthread.h>
#include <unistd.h>

static void *idle(void *unused) {
  (void)unused;
  for (;;) pause();
  return NULL;
}

__attribute__((constructor)) static void start_idle_thread(void) {
  pthread_t thread;
  if (pthread_create(&thread, NULL, idle, NULL) == 0) pthread_detach(thread);
}

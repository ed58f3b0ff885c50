/*
 * make_tree: makes the many-small-files trees of bench/compare's scale mode.
 *
 *   make_tree ROOT FILES
 *
 * Writes FILES files of 1 to 1024 bytes of pseudo-random content, 100 to a
 * folder, in ROOT/dNNN/eNN/fileNN.dat (100 folders eNN under each dNNN).
 * The content and sizes depend only on each file's number, so two trees of
 * the same size are identical. ROOT must not exist; the tree is written
 * under ROOT.partial and renamed to ROOT once complete, so an interrupted
 * run leaves no tree that looks whole. Prints the number of files, folders
 * and bytes written.
 *
 * Built by bench/compare with the system C compiler at -O2.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kPerFolder = 100, kFoldersPerTop = 100, kMaxSize = 1024 };

static uint64_t next(uint64_t *s) { /* xorshift64* */
  *s ^= *s >> 12;
  *s ^= *s << 25;
  *s ^= *s >> 27;
  return *s * 2685821657736338717ULL;
}

static void die(const char *what, const char *path) {
  fprintf(stderr, "make_tree: %s %s: %s\n", what, path, strerror(errno));
  exit(1);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: make_tree ROOT FILES\n");
    return 2;
  }
  const char *root = argv[1];
  const long total = strtol(argv[2], NULL, 10);
  if (total <= 0) {
    fprintf(stderr, "make_tree: FILES must be a positive number\n");
    return 2;
  }
  char partial[4096];
  snprintf(partial, sizeof partial, "%s.partial", root);
  if (mkdir(partial, 0755) != 0) die("mkdir", partial);
  int top = open(partial, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (top < 0) die("open", partial);

  unsigned char content[kMaxSize];
  unsigned long long bytes = 0;
  long folders = 0;
  int dir = -1;
  for (long i = 0; i < total; ++i) {
    if (i % kPerFolder == 0) {
      const long folder = i / kPerFolder;
      char name[64];
      if (folder % kFoldersPerTop == 0) {
        snprintf(name, sizeof name, "d%03ld", folder / kFoldersPerTop);
        if (mkdirat(top, name, 0755) != 0) die("mkdir", name);
      }
      snprintf(name, sizeof name, "d%03ld/e%02ld", folder / kFoldersPerTop,
               folder % kFoldersPerTop);
      if (mkdirat(top, name, 0755) != 0) die("mkdir", name);
      if (dir >= 0) close(dir);
      dir = openat(top, name, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (dir < 0) die("open", name);
      ++folders;
    }
    uint64_t state = 0x9E3779B97F4A7C15ULL ^ (uint64_t)(i + 1) * 0xD1B54A32D192ED03ULL;
    const size_t size = 1 + next(&state) % kMaxSize;
    for (size_t k = 0; k < size; k += 8) {
      const uint64_t r = next(&state);
      memcpy(content + k, &r, size - k < 8 ? size - k : 8);
    }
    char name[32];
    snprintf(name, sizeof name, "file%02ld.dat", i % kPerFolder);
    int fd = openat(dir, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) die("create", name);
    if (write(fd, content, size) != (ssize_t)size) die("write", name);
    if (close(fd) != 0) die("close", name);
    bytes += size;
  }
  if (dir >= 0) close(dir);
  close(top);
  if (rename(partial, root) != 0) die("rename", partial);
  printf("files %ld bytes %llu folders %ld\n", total, bytes, folders);
  return 0;
}

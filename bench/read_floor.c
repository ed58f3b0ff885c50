/*
 * read_floor: the least a one-core program must do to read every byte of a
 * tree, the floor that bench/compare sets quillet's tree runs against.
 *
 *   read_floor PATH...
 *
 * For each folder it lists the entries on the folder's own descriptor
 * (readdir, which is getdents64 underneath), and for each regular file it
 * does openat relative to that descriptor, fstat, read until read returns 0
 * in 128 KiB chunks into one buffer reused for every file, and close. It
 * never follows a symbolic link (links, devices, sockets and pipes are
 * skipped), so a link cannot lead it into a loop. A PATH that is a regular
 * file is read the same way.
 *
 * Prints "files N bytes N dirs N" on standard output so that a run can be
 * checked against the tree; errors go to standard error and make the exit
 * status 1.
 *
 * Built by bench/compare with the system C compiler at -O2.
 */
#define _GNU_SOURCE
#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

enum { kChunk = 128 * 1024 };

static char *buffer;
static unsigned long long files, bytes, dirs;
static int failed;

static void complain(const char *what, const char *name) {
  fprintf(stderr, "read_floor: %s %s: %s\n", what, name, strerror(errno));
  failed = 1;
}

/* Reads the regular file `name` in the folder `dir` to its end. */
static void read_file(int dir, const char *name) {
  int fd = openat(dir, name, O_RDONLY | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    complain("open", name);
    return;
  }
  struct stat st;
  if (fstat(fd, &st) != 0) {
    complain("fstat", name);
  } else if (S_ISREG(st.st_mode)) {
    for (;;) {
      ssize_t n = read(fd, buffer, kChunk);
      if (n > 0) {
        bytes += (unsigned long long)n;
        continue;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        complain("read", name);
      }
      break;
    }
    ++files;
  }
  close(fd);
}

/* Walks the folder open on `fd` (taken over: closed here). */
static void walk(int fd, const char *name) {
  DIR *d = fdopendir(fd);
  if (d == NULL) {
    complain("fdopendir", name);
    close(fd);
    return;
  }
  ++dirs;
  for (;;) {
    errno = 0;
    struct dirent *e = readdir(d);
    if (e == NULL) {
      if (errno != 0) complain("readdir", name);
      break;
    }
    const char *n = e->d_name;
    if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
    unsigned char type = e->d_type;
    if (type == DT_UNKNOWN) {
      struct stat st;
      if (fstatat(dirfd(d), n, &st, AT_SYMLINK_NOFOLLOW) != 0) {
        complain("stat", n);
        continue;
      }
      type = S_ISDIR(st.st_mode) ? DT_DIR : S_ISREG(st.st_mode) ? DT_REG : DT_LNK;
    }
    if (type == DT_REG) {
      read_file(dirfd(d), n);
    } else if (type == DT_DIR) {
      int sub = openat(dirfd(d), n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (sub < 0) {
        complain("open folder", n);
        continue;
      }
      walk(sub, n);
    }
  }
  closedir(d);
}

int main(int argc, char **argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: read_floor PATH...\n");
    return 2;
  }
  buffer = malloc(kChunk);
  if (buffer == NULL) return 1;
  for (int i = 1; i < argc; ++i) {
    struct stat st;
    if (lstat(argv[i], &st) != 0) {
      complain("stat", argv[i]);
    } else if (S_ISDIR(st.st_mode)) {
      int fd = open(argv[i], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd < 0) {
        complain("open folder", argv[i]);
      } else {
        walk(fd, argv[i]);
      }
    } else if (S_ISREG(st.st_mode)) {
      read_file(AT_FDCWD, argv[i]);
    }
  }
  printf("files %llu bytes %llu dirs %llu\n", files, bytes, dirs);
  return failed;
}

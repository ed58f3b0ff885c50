#pragma once

// Signed trees shared by the manifest writer and reader tests.

#include <pthread.h>

#include <cstddef>
#include <string>

#include <gtest/gtest.h>

#include "sigio/records.h"

namespace quillet::sigio::fixtures {

inline Signature Sig(std::string value) {
  return Signature{"0f8fad5b-d9cb-469f-a165-70867728950e", "SHA-256", std::move(value)};
}

inline SignFile FileRecord(std::string path, std::int64_t bytes, std::string sig) {
  return SignFile{std::move(path), bytes, "1/2/2024", "03:04:05", {}, Sig(std::move(sig))};
}

// A single-file run: the file in File, an all-empty Dir with absent lists.
inline SignInfo FileManifestInfo() {
  SignInfo info;
  info.SignType = "file";
  info.File = FileRecord("C:\\Users\\Tom & Jerry\\<notes>.txt", 1234, "cbf43926");
  info.Algorithm = Algorithm{"0f8fad5b-d9cb-469f-a165-70867728950e", "CRC-16/SAS", "CRC", false,
                             "1D0F"};
  info.Sort = "Quillet";
  info.Include = "*.txt";
  return info;
}

// A directory run: /data/top holds a.txt and b.txt, sub1 (holding c.txt and
// the empty sub1/deep) and the empty sub2.
inline SignInfo DirManifestInfo() {
  SignInfo info;
  info.SignType = "directory";
  info.Dir = NewSignDir();
  SignDir& top = info.Dir;
  top.Path = "/data/top";
  top.TotalFileCount = 3;
  top.TotalDirCount = 4;
  top.FileCount = 2;
  top.Bytes = 30;
  top.Files->push_back(FileRecord("a.txt", 10, "aa"));
  top.Files->push_back(FileRecord("b.txt", 11, "bb"));
  top.Date = "12/31/2023";
  top.Time = "23:59:59";
  top.Signature = Sig("TOP");

  SignDir sub1 = NewSignDir();
  sub1.Path = "sub1";
  sub1.TotalFileCount = 1;
  sub1.TotalDirCount = 1;
  sub1.FileCount = 1;
  sub1.Bytes = 9;
  sub1.Files->push_back(FileRecord("c.txt", 9, "cc"));
  SignDir deep = NewSignDir();
  deep.Path = "sub1/deep";
  deep.Signature = Sig("DEEP");
  sub1.Dirs->push_back(deep);
  sub1.Signature = Sig("SUB1");
  top.Dirs->push_back(sub1);

  SignDir sub2 = NewSignDir();
  sub2.Path = "sub2";
  sub2.Signature = Sig("SUB2");
  top.Dirs->push_back(sub2);

  info.Algorithm = Algorithm{"0f8fad5b-d9cb-469f-a165-70867728950e", "SHA-256", "HASH", true, ""};
  info.Sort = "ZIR";
  info.Exclude = "*.tmp";
  return info;
}

// A directory run whose tree is a chain of `depth` directories below the top.
inline SignInfo ChainInfo(std::size_t depth) {
  SignInfo info;
  info.SignType = "directory";
  info.Dir = NewSignDir();
  SignDir* dir = &info.Dir;
  for (std::size_t i = 0; i < depth; ++i) {
    dir->Dirs->push_back(NewSignDir());
    dir = &dir->Dirs->back();
    dir->Path = std::to_string(i);  // two steps: g++ 12 -O2 warns falsely on "d" + ...
    dir->Path.insert(0, 1, 'd');
  }
  return info;
}

// Number of directories below the top along the first subdirectory of each.
inline std::size_t ChainDepth(const SignDir& top) {
  std::size_t depth = 0;
  for (const SignDir* dir = &top; dir->Dirs && !dir->Dirs->empty(); dir = &dir->Dirs->front()) {
    ++depth;
  }
  return depth;
}

// Runs `fn` on a thread whose stack holds `bytes`: enough for code that
// walks a tree with an explicit stack, far too little for code that recurses
// once per directory level of a deep tree.
template <class Fn>
void RunOnSmallStack(std::size_t bytes, Fn& fn) {
  pthread_attr_t attr;
  ASSERT_EQ(pthread_attr_init(&attr), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attr, bytes), 0);
  pthread_t thread;
  const auto entry = [](void* arg) -> void* {
    (*static_cast<Fn*>(arg))();
    return nullptr;
  };
  const int rc = pthread_create(&thread, &attr, entry, &fn);
  pthread_attr_destroy(&attr);
  ASSERT_EQ(rc, 0);
  ASSERT_EQ(pthread_join(thread, nullptr), 0);
}

}  // namespace quillet::sigio::fixtures

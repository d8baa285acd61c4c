// Outputs written whole through their temporary, and the run locks: hostile
// folders (links, a user's own temporaries, long names, a file-size limit)
// leave every file other than the output as it was.
#include "Lib/whole_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>

#include "Lib/run_lock.h"

namespace fs = std::filesystem;

namespace {

class Folder {
 public:
  Folder() {
    std::string tmpl = (fs::temp_directory_path() / "zwhole_XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~Folder() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  std::string operator()(const std::string& name) const { return (path_ / name).string(); }
  void write(const std::string& name, const std::string& text) const {
    std::ofstream(path_ / name, std::ios::binary) << text;
  }
  std::string read(const std::string& name) const {
    std::ifstream f(path_ / name, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
  }
  // Every entry (links not followed) with its text or link target.
  std::map<std::string, std::string> snapshot() const {
    std::map<std::string, std::string> m;
    for (const auto& e : fs::directory_iterator(path_)) {
      const std::string n = e.path().filename().string();
      if (e.is_symlink())
        m[n] = "-> " + fs::read_symlink(e.path()).string();
      else if (e.is_directory())
        m[n] = "<dir>";
      else if (!e.is_regular_file())
        m[n] = "<special>";
      else
        m[n] = read(n);
    }
    return m;
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Runs `f` in a child process under a file-size limit of `bytes`; its exit
// status (f's result: 0 true, 1 false).
int with_size_limit(long bytes, const std::function<bool()>& f) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit r {
      static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)
    };
    ::setrlimit(RLIMIT_FSIZE, &r);
    ::_exit(f() ? 0 : 1);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(WholeFile, WritesTheTextAndLeavesNothingElse) {
  Folder d;
  d.write("other.txt", "untouched\n");
  ASSERT_TRUE(zlib::write_whole(d("map.xplor"), "grid\n1 2 3\n"));
  EXPECT_EQ(d.snapshot(),
            (std::map<std::string, std::string>{{"map.xplor", "grid\n1 2 3\n"}, {"other.txt", "untouched\n"}}));
  // Replaced whole, keeping the older file's permissions.
  ::chmod(d("map.xplor").c_str(), 0640);
  ASSERT_TRUE(zlib::write_whole(d("map.xplor"), "new\n"));
  EXPECT_EQ(d.read("map.xplor"), "new\n");
  struct stat s {};
  ASSERT_EQ(::stat(d("map.xplor").c_str(), &s), 0);
  EXPECT_EQ(s.st_mode & 0777, 0640u);
}

// A commit that leaves the sync to its caller still replaces the file
// whole; the caller's sync then says whether the disk holds it.
TEST(WholeFile, SyncLaterReplacesWholeAndTheLaterSyncIsTold) {
  Folder d;
  d.write("model_02.par", "cycle 1\n");
  zlib::WholeFile w;
  w.sync_later();
  std::ofstream f;
  ASSERT_TRUE(w.begin(f, d("model_02.par"), std::ios::binary));
  f << "cycle 2\n";
  ASSERT_TRUE(w.commit(f));
  EXPECT_EQ(d.snapshot(), (std::map<std::string, std::string>{{"model_02.par", "cycle 2\n"}}));
  // Cycle after cycle, as a refinement writes them: each version replaces
  // the one before under its name, keeps its permissions, and leaves no
  // other name behind; the older one, still open, is gone from the folder,
  // and a link the user made to it still reads it.
  ::chmod(d("model_02.par").c_str(), 0640);
  ASSERT_EQ(::link(d("model_02.par").c_str(), d("kept.par").c_str()), 0);
  int previous = -1;
  for (int cycle = 3; cycle <= 5; ++cycle) {
    zlib::WholeFile c;
    c.sync_later();
    ASSERT_TRUE(c.begin(d("model_02.par")));
    ASSERT_TRUE(c.write("cycle " + std::to_string(cycle) + "\n"));
    int held = -1;
    ASSERT_TRUE(c.commit_closed(&held));
    EXPECT_EQ(d.snapshot(), (std::map<std::string, std::string>{{"kept.par", "cycle 2\n"},
                                                                {"model_02.par", "cycle " + std::to_string(cycle) + "\n"}}));
    struct stat s {};
    ASSERT_EQ(::stat(d("model_02.par").c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0640u);
    struct stat h {};
    ASSERT_EQ(::fstat(held, &h), 0);
    EXPECT_EQ(h.st_ino, s.st_ino);
    if (previous >= 0) {
      ASSERT_EQ(::fstat(previous, &h), 0);
      EXPECT_EQ(h.st_nlink, 0u) << "the version of cycle " << cycle - 1 << " is still in the folder";
      ::close(previous);
    }
    previous = held;
  }
  ::close(previous);
  std::string why;
  EXPECT_TRUE(zlib::sync_to_disk(d("model_02.par"), why)) << why;
  EXPECT_FALSE(zlib::sync_to_disk(d("gone.par"), why));
  EXPECT_FALSE(why.empty());
  // A link is not followed: what was written is not where it points.
  fs::create_symlink(d("model_02.par"), d("link.par"));
  why.clear();
  EXPECT_FALSE(zlib::sync_to_disk(d("link.par"), why));
  EXPECT_FALSE(why.empty());
  // Under a file-size limit the write fails as before: the older file stays.
  d.write("big.par", "older\n");
  const std::string text(200000, 'x');
  EXPECT_EQ(with_size_limit(65536,
                            [&] {
                              zlib::WholeFile v;
                              v.sync_later();
                              std::ofstream g;
                              if (!v.begin(g, d("big.par"), std::ios::binary)) return false;
                              g << text;
                              return v.commit(g);
                            }),
            1);
  EXPECT_EQ(d.read("big.par"), "older\n");
}

// Hostile and damaged folders, each from a fresh one: what is refused, and
// that every file but the output is as it was.
TEST(WholeFile, HostileFoldersTouchNoOtherFile) {
  struct Case {
    const char* what;
    std::function<void(const Folder&)> prepare;
    std::string output;  // relative to the folder
    bool written;        // the output takes the text
    std::string why;     // part of why() when refused
  };
  const std::string long_name = std::string(251, 'm') + ".out";  // 255 characters
  const std::vector<Case> cases = {
      {"a user's own .part file", [](const Folder& d) { d.write("mine.xplor.part", "my notes\n"); }, "mine.xplor", true,
       ""},
      {"a link under the old temporary name",
       [](const Folder& d) {
         d.write("victim.txt", "precious\n");
         fs::create_symlink(d("victim.txt"), d("mine.xplor.part"));
       },
       "mine.xplor", true, ""},
      {"a dangling link under the old temporary name",
       [](const Folder& d) { fs::create_symlink(d("nowhere.txt"), d("mine.xplor.part")); }, "mine.xplor", true, ""},
      {"the output name a link to a file",
       [](const Folder& d) {
         d.write("victim.txt", "precious\n");
         fs::create_symlink(d("victim.txt"), d("mine.xplor"));
       },
       "mine.xplor", false, "symbolic link"},
      {"the output name a dangling link", [](const Folder& d) { fs::create_symlink(d("gone.txt"), d("mine.xplor")); },
       "mine.xplor", false, "symbolic link"},
      {"the output name a folder", [](const Folder& d) { fs::create_directory(d("mine.xplor")); }, "mine.xplor", false,
       "a folder has that name"},
      {"a folder path through a file", [](const Folder& d) { d.write("plain.txt", "text\n"); }, "plain.txt/mine.xplor",
       false, "is not a folder"},
      {"a folder that does not exist", [](const Folder&) {}, "absent/mine.xplor", false, "does not exist"},
      {"a name of 255 characters", [](const Folder&) {}, long_name, true, ""},
      {"a name of 255 characters over an older file", [&](const Folder& d) { d.write(long_name, "old\n"); }, long_name,
       true, ""},
      {"no file name", [](const Folder&) {}, "sub/", false, "no file name"},
      {"the output name a pipe", [](const Folder& d) { ::mkfifo(d("mine.xplor").c_str(), 0600); }, "mine.xplor", false,
       "not a regular file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Folder d;
    c.prepare(d);
    auto before = d.snapshot();
    std::string why;
    const bool ok = zlib::write_whole(d(c.output), "result\n", &why);
    EXPECT_EQ(ok, c.written) << why;
    if (!c.written) {
      EXPECT_NE(why.find(c.why), std::string::npos) << why;
    } else if (c.output.find('/') == std::string::npos) {
      before[c.output] = "result\n";
    }
    EXPECT_EQ(d.snapshot(), before);
  }
}

TEST(WholeFile, FileSizeLimitLeavesTheOlderFileAndNoTemporary) {
  Folder d;
  d.write("big.cube", "the older cube\n");
  const auto before = d.snapshot();
  const std::string text(200000, 'x');
  EXPECT_EQ(with_size_limit(65536, [&] { return zlib::write_whole(d("big.cube"), text); }), 1);
  EXPECT_EQ(d.snapshot(), before);
  // Within the limit the same write succeeds.
  EXPECT_EQ(with_size_limit(1 << 20, [&] { return zlib::write_whole(d("big.cube"), text); }), 0);
  EXPECT_EQ(d.read("big.cube"), text);
}

TEST(WholeFile, UnwindingRemovesTheTemporaryAndAppendContinuesTheOldFile) {
  Folder d;
  d.write("list.dat", "line 1\n");
  try {
    zlib::WholeFile w;
    std::ofstream f;
    ASSERT_TRUE(w.begin(f, d("list.dat")));
    f << "half a line";
    f.flush();
    EXPECT_EQ(d.snapshot().size(), 2u);  // the output and its temporary
    throw std::runtime_error("fatal error");
  } catch (const std::runtime_error&) {
  }
  EXPECT_EQ(d.snapshot(), (std::map<std::string, std::string>{{"list.dat", "line 1\n"}}));

  zlib::WholeFile w;
  std::fstream f;
  ASSERT_TRUE(w.begin(f, d("list.dat"), {}, true));
  f << "line 2\n";
  ASSERT_TRUE(w.commit(f)) << w.why();
  EXPECT_FALSE(w.active());
  EXPECT_EQ(d.snapshot(), (std::map<std::string, std::string>{{"list.dat", "line 1\nline 2\n"}}));
}

// The output's name turned into a link while it was written: the rename
// would replace the link, so the output is given up.
TEST(WholeFile, NameTurnedIntoALinkMeanwhileIsNotReplaced) {
  Folder d;
  d.write("victim.txt", "precious\n");
  zlib::WholeFile w;
  std::ofstream f;
  ASSERT_TRUE(w.begin(f, d("out.dat")));
  f << "result\n";
  fs::create_symlink(d("victim.txt"), d("out.dat"));
  EXPECT_FALSE(w.commit(f));
  EXPECT_NE(w.why().find("symbolic link"), std::string::npos) << w.why();
  EXPECT_EQ(d.snapshot(),
            (std::map<std::string, std::string>{{"out.dat", "-> " + d("victim.txt")}, {"victim.txt", "precious\n"}}));
}

// Refused for the superuser too, whom the access test lets through.
TEST(WholeFile, ProtectedFileIsNotReplaced) {
  Folder d;
  d.write("kept.par", "mine\n");
  ::chmod(d("kept.par").c_str(), 0444);
  std::string why;
  EXPECT_FALSE(zlib::write_whole(d("kept.par"), "new\n", &why));
  EXPECT_NE(why.find("protected"), std::string::npos) << why;
  EXPECT_EQ(d.read("kept.par"), "mine\n");
}

TEST(RunLock, SecondTakerIsToldWhoHoldsIt) {
  Folder d;
  d.write("zerna.out", "listing of the first run\n");
  zlib::RunLock first;
  ASSERT_EQ(first.take(d("zerna.out")), zlib::RunLock::Outcome::taken) << first.why();
  zlib::RunLock second;
  EXPECT_EQ(second.take(d("zerna.out")), zlib::RunLock::Outcome::busy);
  if (fs::exists("/proc/locks")) {
    EXPECT_NE(second.holder().find("process " + std::to_string(::getpid())), std::string::npos) << second.holder();
  }
  // This process's own lock is no other run's (where the system tells).
  if (fs::exists("/proc/locks")) {
    EXPECT_FALSE(zlib::locked_by_other(d("zerna.out")));
  }
  // Taking the lock changed nothing in the file.
  EXPECT_EQ(d.read("zerna.out"), "listing of the first run\n");
  first.release();
  EXPECT_FALSE(zlib::locked_by_other(d("zerna.out")));
  EXPECT_EQ(second.take(d("zerna.out")), zlib::RunLock::Outcome::taken);
  // A lock on a file that does not exist yet creates it empty.
  zlib::RunLock fresh;
  EXPECT_EQ(fresh.take(d("vzerna.out")), zlib::RunLock::Outcome::taken);
  EXPECT_EQ(d.read("vzerna.out"), "");
  // A folder that does not exist.
  zlib::RunLock none;
  EXPECT_EQ(none.take(d("absent/zerna.out")), zlib::RunLock::Outcome::failed);
  EXPECT_NE(none.why().find("does not exist"), std::string::npos) << none.why();
}

// Listings that are no regular file, such as two folders' links to one
// device, are not locked: neither folder is busy for the other.
TEST(RunLock, DevicesAndPipesAreNotLocked) {
  Folder a, b;
  fs::create_symlink("/dev/null", a("zerna.out"));
  fs::create_symlink("/dev/null", b("zerna.out"));
  ASSERT_EQ(::mkfifo(a("vzerna.out").c_str(), 0600), 0);
  zlib::RunLock first, second, pipe;
  EXPECT_EQ(first.take(a("zerna.out")), zlib::RunLock::Outcome::taken) << first.why();
  EXPECT_EQ(second.take(b("zerna.out")), zlib::RunLock::Outcome::taken) << second.why();
  EXPECT_EQ(pipe.take(a("vzerna.out")), zlib::RunLock::Outcome::taken) << pipe.why();
}

TEST(RunLock, LockOfAKilledProcessDiesWithIt) {
  Folder d;
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t pid = ::fork();
  if (pid == 0) {
    zlib::RunLock l;
    const bool ok = l.take(d("zerna.out")) == zlib::RunLock::Outcome::taken;
    const char c = ok ? '1' : '0';
    if (::write(ready[1], &c, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  char c = 0;
  ASSERT_EQ(::read(ready[0], &c, 1), 1);
  EXPECT_EQ(c, '1');
  EXPECT_TRUE(zlib::locked_by_other(d("zerna.out")));
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
  EXPECT_FALSE(zlib::locked_by_other(d("zerna.out")));
  zlib::RunLock next;
  EXPECT_EQ(next.take(d("zerna.out")), zlib::RunLock::Outcome::taken);
  ::close(ready[0]);
  ::close(ready[1]);
}

}  // namespace

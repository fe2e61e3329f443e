// The floor of bench/run-jet: an INI file's lines written to a new file
// with one write() call per key and nothing else (no check, no search), as
// a writer that leaves the file complete after every key must at least do.
//   ini_write_floor SOURCE TARGET   the section line goes with the first key
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s SOURCE TARGET\n", argv[0]);
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  const std::string content{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  const Descriptor out(::open(argv[2], O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  if (!in || out.get() < 0) return 1;
  std::size_t begin = 0;
  bool first = true;
  while (begin < content.size()) {
    std::size_t end = content.find('\n', begin);
    end = end == std::string::npos ? content.size() : end + 1;
    if (first && content[begin] == '[') {
      end = content.find('\n', end);
      end = end == std::string::npos ? content.size() : end + 1;
    }
    first = false;
    const std::string_view line(content.data() + begin, end - begin);
    if (::write(out.get(), line.data(), line.size()) != static_cast<ssize_t>(line.size())) return 1;
    begin = end;
  }
  return 0;
}

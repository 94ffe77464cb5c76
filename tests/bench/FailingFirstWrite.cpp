// failing_first_write PROGRAM [ARGUMENTS...]: runs PROGRAM with the first write to its standard
// output failing with ENOSPC, as on a disk that is full for a moment, and every later write going
// through, so that whatever a program writes after its first failed write shows in its output.
// The writes to descriptor 1 are caught by a seccomp filter whose listener this process holds and
// answers. Exits with PROGRAM's status (128 + the signal that ended it), 125 when the filter
// cannot be installed here, 127 when PROGRAM cannot be run.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstring>

namespace {

constexpr int kNoFilter = 125;
constexpr int kCannotRun = 127;

#if defined(__x86_64__)
constexpr unsigned kArch = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned kArch = AUDIT_ARCH_AARCH64;
#else
constexpr unsigned kArch = 0;  // no filter is written for this processor
#endif

// The low half of the first argument (the descriptor) in seccomp_data.
constexpr unsigned kFirstArgument = offsetof(seccomp_data, args[0]) +
                                    (__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? 0 : 4);

// A listener that is asked about every write, writev and pwrite64 to descriptor 1 of the calling
// process and of what it runs; -1 when the system refuses it.
int InstallFilter() {
  if (kArch == 0) return -1;
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, kArch, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_write, 3, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_writev, 2, 0),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_pwrite64, 1, 0),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kFirstArgument),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, STDOUT_FILENO, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_USER_NOTIF),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof filter[0]), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return -1;
  return static_cast<int>(syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_NEW_LISTENER, &program));
}

// Descriptors passed over a socket of the pair: a message of one byte with room for one.
struct DescriptorMessage {
  char byte = 0;
  iovec data{&byte, 1};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr message{};
  DescriptorMessage() {
    message.msg_iov = &data;
    message.msg_iovlen = 1;
    message.msg_control = control;
    message.msg_controllen = sizeof control;
  }
  DescriptorMessage(const DescriptorMessage&) = delete;
  DescriptorMessage& operator=(const DescriptorMessage&) = delete;
};

bool SendDescriptor(int socket, int fd) {
  DescriptorMessage m;
  cmsghdr* header = CMSG_FIRSTHDR(&m.message);
  header->cmsg_level = SOL_SOCKET;
  header->cmsg_type = SCM_RIGHTS;
  header->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  return sendmsg(socket, &m.message, 0) == 1;
}
int ReceiveDescriptor(int socket) {
  DescriptorMessage m;
  if (recvmsg(socket, &m.message, 0) != 1) return -1;
  const cmsghdr* header = CMSG_FIRSTHDR(&m.message);
  if (header == nullptr || header->cmsg_type != SCM_RIGHTS) return -1;
  int fd = -1;
  std::memcpy(&fd, CMSG_DATA(header), sizeof fd);
  return fd;
}

// Answers the writes to standard output until the program and all it runs have ended: the first
// fails with ENOSPC, the others are made.
void AnswerWrites(int listener, pid_t child) {
  bool failed = false;
  for (;;) {
    pollfd ready{listener, POLLIN, 0};
    // The listener hangs up once no process uses the filter; the wait is looked at too, for a
    // system that does not tell.
    const int polled = poll(&ready, 1, 100);
    if (polled < 0 && errno != EINTR) return;
    if (polled > 0 && (ready.revents & POLLIN) != 0) {
      seccomp_notif request;
      std::memset(&request, 0, sizeof request);
      if (ioctl(listener, SECCOMP_IOCTL_NOTIF_RECV, &request) != 0) continue;
      seccomp_notif_resp response;
      std::memset(&response, 0, sizeof response);
      response.id = request.id;
      if (!failed) {
        response.error = -ENOSPC;
        failed = true;
      } else {
        response.flags = SECCOMP_USER_NOTIF_FLAG_CONTINUE;
      }
      // ENOENT: the writer is gone meanwhile.
      ioctl(listener, SECCOMP_IOCTL_NOTIF_SEND, &response);
      continue;
    }
    if (polled > 0 && (ready.revents & (POLLHUP | POLLERR)) != 0) return;
    // The child looked at without being reaped.
    siginfo_t info{};
    if (polled == 0 && waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
        info.si_pid == child)
      return;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: failing_first_write PROGRAM [ARGUMENTS...]\n");
    return 2;
  }
  int sockets[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0) {
    std::perror("failing_first_write: socketpair");
    return kNoFilter;
  }
  const pid_t child = fork();
  if (child < 0) {
    std::perror("failing_first_write: fork");
    return kNoFilter;
  }
  if (child == 0) {
    close(sockets[0]);
    const int listener = InstallFilter();
    if (listener < 0) _exit(kNoFilter);
    if (!SendDescriptor(sockets[1], listener)) _exit(kNoFilter);
    close(listener);
    close(sockets[1]);
    execvp(argv[1], argv + 1);
    const int error = errno;
    std::fprintf(stderr, "failing_first_write: cannot run %s: %s\n", argv[1], std::strerror(error));
    _exit(kCannotRun);
  }
  close(sockets[1]);
  const int listener = ReceiveDescriptor(sockets[0]);
  close(sockets[0]);
  if (listener >= 0) {
    AnswerWrites(listener, child);
    close(listener);
  }
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (listener < 0) {
    std::fprintf(stderr, "failing_first_write: the writes cannot be caught here (no seccomp listener)\n");
    return kNoFilter;
  }
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : kCannotRun;
}

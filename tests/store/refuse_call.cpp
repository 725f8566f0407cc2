// Runs a program with one system call refused as some container and service sandboxes refuse a
// call they do not know: with EPERM. The filter is set here, in a process of its own that runs
// nothing else, and the program run inherits it:
//   refuse_call <openat2|faccessat2> <program> [arguments...]
// Exits 2 on other arguments, 96 where the filter cannot be set or does not refuse the call, and
// 97 where the program cannot be run.
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/openat2.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

#if defined(__x86_64__)
constexpr unsigned ThisArchitecture = AUDIT_ARCH_X86_64;
#elif defined(__aarch64__)
constexpr unsigned ThisArchitecture = AUDIT_ARCH_AARCH64;
#else
#error "no seccomp architecture for this machine"
#endif

bool refuse(long call) {
    sock_filter filter[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, ThisArchitecture, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, unsigned(call), 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EPERM),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog program{static_cast<unsigned short>(sizeof filter / sizeof *filter), filter};
    return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Asks the call about the root folder, which any process may look at.
bool refused(long call) {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    const long result = call == SYS_openat2 ? ::syscall(call, AT_FDCWD, "/", &how, sizeof how)
                                            : ::syscall(call, AT_FDCWD, "/", F_OK, 0);
    return result < 0 && errno == EPERM;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3)
        return 2;
    long call = -1;
    if (std::strcmp(argv[1], "openat2") == 0)
        call = SYS_openat2;
    else if (std::strcmp(argv[1], "faccessat2") == 0)
        call = SYS_faccessat2;
    if (call < 0)
        return 2;
    if (!refuse(call) || !refused(call))
        return 96;
    ::execv(argv[2], argv + 2);
    return 97;
}

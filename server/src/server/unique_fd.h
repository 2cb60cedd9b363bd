#ifndef TARN_SERVER_UNIQUE_FD_H
#define TARN_SERVER_UNIQUE_FD_H

#include <unistd.h>

#include <utility>

namespace Tarn {

// Owns one descriptor and closes it when it goes, so that no failure path has to close it by hand.
// Release hands the descriptor on to a new owner (the client table takes accepted sockets).
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd() { Reset(); }

    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept
    {
        if (this != &other) {
            Reset(other.Release());
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

    int Release() { return std::exchange(fd_, -1); }

    // Closes the held descriptor (if any) and holds fd instead.
    void Reset(int fd = -1)
    {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = fd;
    }

private:
    int fd_ = -1;
};

}  // namespace Tarn

#endif

// The descriptors a walk shares with the threads that open the files it
// hands over. Only a host whose open directories hold descriptors (POSIX)
// uses it; on Windows a walk holds none between calls and never asks.
#ifndef KOTOSAGU_WALK_SHARED_DESCRIPTORS_H_
#define KOTOSAGU_WALK_SHARED_DESCRIPTORS_H_

namespace kotosagu {

// The open directories of a walk that need not stay open.
class SpareLevels {
 public:
  // Closes them. False when there was none. On the walk's thread only.
  virtual bool Close() = 0;

 protected:
  ~SpareLevels() = default;
};

// Where a walk turns when descriptors run out.
class SharedDescriptors {
 public:
  virtual ~SharedDescriptors() = default;

  // The walk of a drive entry starts with `levels`, or ends (null). While it
  // runs, the others may ask it, on its thread, to close them.
  virtual void SetSpareLevels(SpareLevels* levels) = 0;

  // Descriptors ran out on the walk's thread and its spare levels gave none
  // back: waits until the files handed over give theirs back. False when
  // there was nothing to wait for.
  virtual bool WaitForDescriptors() = 0;
};

}  // namespace kotosagu

#endif  // KOTOSAGU_WALK_SHARED_DESCRIPTORS_H_

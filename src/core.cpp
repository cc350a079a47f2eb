// The shared library kavrilo_core. It carries the whole engine; the C interface through which
// the application drives it is added on top of this file's target.

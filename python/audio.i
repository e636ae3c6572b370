// Audio devices, signal generators and spectra.

%{
#include "kelp/AudioDevice.h"
#include "kelp/AudioSignalGenerator.h"
#include "kelp/AudioSpectrum.h"
#include "kelp/SignalGenerator.h"
%}

%types(kelp::AudioSpectrum = kelp::Drawable);

// A generator deleted as a signal generator (a base that does not start
// at its address) or as a device is destroyed whole.
%kelp_destroyed_whole(kelp::AudioSignalGenerator, SWIGTYPE_p_kelp__AudioSignalGenerator)
%kelp_destroyed_whole(kelp::AudioSpectrum, SWIGTYPE_p_kelp__AudioSpectrum)

// The device count comes as an opaque cell, as the interface has it.
%{
typedef int PaDeviceIndex;
%}
%typemap(out, noblock=1) PaDeviceIndex {
  $result = SWIG_NewPointerObj(new PaDeviceIndex($1), SWIGTYPE_p_PaDeviceIndex, SWIG_POINTER_OWN | SWIG_POINTER_NOSHADOW);
}
%{
namespace kelp_python {
static PyObject* freeDeviceIndex(PyObject*, PyObject* object)
{
  SwigPyObject* cell = SWIG_Python_GetSwigThis(object);
  if (cell && cell->ptr) {
    delete static_cast<PaDeviceIndex*>(cell->ptr);
    cell->ptr = nullptr;
  }
  Py_RETURN_NONE;
}
static PyMethodDef freeDeviceIndexMethod = {"free_cell", freeDeviceIndex, METH_O, nullptr};
}  // namespace kelp_python
%}
%init %{
  {
    SwigPyClientData* data = static_cast<SwigPyClientData*>(calloc(1, sizeof(SwigPyClientData)));
    if (data) {
      data->destroy = PyCFunction_New(&kelp_python::freeDeviceIndexMethod, nullptr);
      SWIGTYPE_p_PaDeviceIndex->clientdata = data;
    }
  }
%}
%types(PaDeviceIndex*);

// A buffer to fill is a writable buffer of float32 (array('f'), a numpy
// array); at most its length is filled, whatever the count says. A bare
// pointer or None is refused.
%{
namespace kelp_python {
struct FloatBuffer {
  float* data;
  unsigned long length;
};
}
%}
%typemap(in, noblock=1) kelp_python::FloatBuffer (Py_buffer view, int taken = 0) {
  if (PyObject_GetBuffer($input, &view, PyBUF_WRITABLE | PyBUF_FORMAT | PyBUF_C_CONTIGUOUS) != 0) {
    PyErr_Clear();
    %argument_fail(SWIG_TypeError, "float *", $symname, $argnum);
  }
  taken = 1;
  if (view.itemsize != sizeof(float) || !view.format ||
      (strcmp(view.format, "f") != 0 && strcmp(view.format, "<f") != 0 && strcmp(view.format, "=f") != 0)) {
    %argument_fail(SWIG_TypeError, "float *", $symname, $argnum);
  }
  $1.data = static_cast<float*>(view.buf);
  $1.length = static_cast<unsigned long>(view.len / Py_ssize_t(sizeof(float)));
}
%typemap(freearg, noblock=1) kelp_python::FloatBuffer {
  if (taken$argnum)
    PyBuffer_Release(&view$argnum);
}

namespace kelp {

class AudioDevice {
public:
  AudioDevice();
  virtual ~AudioDevice();
  %extend {
    static PaDeviceIndex GetDeviceCount() { return kelp::AudioDevice::GetDeviceCount(); }
  }
  static void PrintInfo();
};

class SignalGenerator {
public:
  SignalGenerator();
  ~SignalGenerator();
  double GetFrequency();
  void SetFrequency(double hertz);
  double GetAmplitude();
  void SetAmplitude(double value);
  double GetSamplingFrequency();
  void SetSamplingFrequency(double hertz);
  double GetTimeLength();
  void SetTimeLength(double seconds);
  %extend {
    void FillBuffer(kelp_python::FloatBuffer buffer, unsigned long count) {
      $self->FillBuffer(buffer.data, count < buffer.length ? count : buffer.length);
    }
  }
};

class AudioSignalGenerator : public AudioDevice, public SignalGenerator {
public:
  AudioSignalGenerator(double frequency);
  AudioSignalGenerator();
  virtual ~AudioSignalGenerator();
  void Start();
};

class AudioSpectrum : public AudioDevice {
public:
  AudioSpectrum(unsigned long size);
  AudioSpectrum();
  virtual ~AudioSpectrum();
  virtual void Draw();
  void Start();
  void SetBins(double low, double high, double count, bool logarithmic);
  void SetBins(double low, double high, double count);
  void SetScale(float scale);
  unsigned int GetBinCount();
  double GetRMS();
};

}  // namespace kelp

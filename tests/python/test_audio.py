"""Audio from Python: signal generators filling buffers as numpy's sine,
spectra and generators on the loop-back back end, the null back end, and
the messages and dispatch of the audio functions."""

import array
import math
import time
import unittest

import numpy

import kelp
import _kelp
from kelptest import listed_prototypes, run_isolated, main


class Generators(unittest.TestCase):
    def test_fill_buffer_equals_numpys_sine_across_buffers(self):
        g = kelp.SignalGenerator()
        g.SetFrequency(1234.5)
        g.SetAmplitude(0.75)
        g.SetSamplingFrequency(48000)
        self.assertEqual((g.GetFrequency(), g.GetAmplitude(), g.GetSamplingFrequency()),
                         (1234.5, 0.75, 48000.0))
        parts = [numpy.zeros(size, dtype=numpy.float32) for size in (1, 511, 4096, 3)]
        for part in parts:
            g.FillBuffer(part, len(part))
        whole = numpy.concatenate(parts)
        n = numpy.arange(len(whole))
        expected = 0.75 * numpy.sin(2 * numpy.pi * 1234.5 * n / 48000)
        numpy.testing.assert_allclose(whole, expected, atol=1e-6)

    def test_fill_buffer_takes_a_writable_float_buffer_and_fills_at_most_its_length(self):
        g = kelp.SignalGenerator()
        buffer = array.array("f", [9.0] * 4)
        g.FillBuffer(buffer, 1000)  # the count is cut to the buffer
        self.assertEqual(buffer[0], 0.0)
        g2 = kelp.SignalGenerator()
        short = numpy.full(8, 9.0, dtype=numpy.float32)
        g2.FillBuffer(short, 3)
        self.assertTrue(numpy.all(short[3:] == 9.0))
        refused = [None, b"abcd", array.array("d", [0.0]), numpy.zeros(4, dtype=numpy.float64),
                   bytearray(16), kelp.SignalGenerator(), numpy.zeros(8, dtype=numpy.float32)[::2]]
        for buffer in refused:
            with self.subTest(buffer=type(buffer).__name__):
                with self.assertRaises(TypeError) as caught:
                    g.FillBuffer(buffer, 2)
                self.assertEqual(str(caught.exception),
                                 "in method 'SignalGenerator_FillBuffer', argument 2 of type 'float *'")
        with self.assertRaises(OverflowError):
            g.FillBuffer(array.array("f", [0.0]), -1)

    def test_generator_forms_and_messages(self):
        self.assertEqual(kelp.AudioSignalGenerator().GetFrequency(), 1000.0)
        self.assertEqual(kelp.AudioSignalGenerator(440).GetFrequency(), 440.0)
        generator = kelp.AudioSignalGenerator(1000.0)
        _kelp.SignalGenerator_SetFrequency(generator, 250.0)  # its generator part
        self.assertEqual(_kelp.SignalGenerator_GetFrequency(generator), 250.0)
        cases = [
            (TypeError, "in method 'SignalGenerator_SetAmplitude', argument 2 of type 'double'",
             _kelp.SignalGenerator_SetAmplitude, generator, "x"),
            (IndexError, "SignalGenerator: the sampling frequency must be above 0",
             _kelp.SignalGenerator_SetSamplingFrequency, generator, 0.0),
            (OverflowError, "in method 'AudioSpectrum_SetScale', argument 2 of type 'float'",
             _kelp.AudioSpectrum_SetScale, kelp.AudioSpectrum(8), 1e39),
        ]
        for error, text, function, *args in cases:
            with self.subTest(text=text):
                with self.assertRaises(error) as caught:
                    function(*args)
                self.assertEqual(str(caught.exception), text)
        with self.assertRaises(TypeError) as caught:
            _kelp.new_AudioSignalGenerator("x")
        self.assertIn("kelp::AudioSignalGenerator::AudioSignalGenerator(double)", str(caught.exception))


class Spectra(unittest.TestCase):
    def test_forms_bins_and_dispatch(self):
        self.assertEqual(kelp.AudioSpectrum().GetBinCount(), 2049)
        spectrum = kelp.AudioSpectrum(512)
        self.assertEqual(spectrum.GetBinCount(), 257)
        self.assertEqual(spectrum.GetRMS(), 0.0)
        spectrum.SetBins(0.0, 1000.0, 10)
        self.assertEqual(spectrum.GetBinCount(), 10)
        spectrum.SetBins(10.0, 1000.0, 20, True)
        self.assertEqual(spectrum.GetBinCount(), 20)
        with self.assertRaises(IndexError):
            spectrum.SetBins(5.0, 1.0, 3)
        for args in ((-1,), (512.0,)):
            with self.subTest(args=args):
                with self.assertRaises(TypeError) as caught:
                    _kelp.new_AudioSpectrum(*args)
                self.assertEqual(listed_prototypes(caught.exception),
                                 ["kelp::AudioSpectrum::AudioSpectrum(unsigned long)",
                                  "kelp::AudioSpectrum::AudioSpectrum()"])
        with self.assertRaises(TypeError) as caught:
            _kelp.AudioSpectrum_SetBins(spectrum, 1.0, 2.0, 3.0, 1.5)
        self.assertEqual(listed_prototypes(caught.exception),
                         ["kelp::AudioSpectrum::SetBins(double,double,double,bool)",
                          "kelp::AudioSpectrum::SetBins(double,double,double)"])

    def test_sizes_beyond_memory_and_below_two(self):
        for size in (2**40, 2**64 - 1):
            with self.subTest(size=size):
                with self.assertRaises(MemoryError):
                    kelp.AudioSpectrum(size)
        with self.assertRaises(IndexError):
            kelp.AudioSpectrum(1)

    def test_a_tone_through_the_loop_back_reaches_the_spectrum(self):
        self.assertEqual(type(kelp.AudioDevice.GetDeviceCount()).__name__, "SwigPyObject")
        tone = kelp.AudioSignalGenerator(1000.0)
        tone.SetAmplitude(0.6)
        spectrum = kelp.AudioSpectrum(4096)
        spectrum.Start()
        tone.Start()
        # Windows of 4096 samples at 44100 Hz: the third is all tone.
        deadline = time.monotonic() + 3.0
        expected = 0.6 / math.sqrt(2.0)
        while time.monotonic() < deadline and abs(spectrum.GetRMS() - expected) > 5e-3:
            time.sleep(0.05)
        time.sleep(0.2)
        self.assertAlmostEqual(spectrum.GetRMS(), expected, delta=5e-3)
        # Deleting a running device as its base stops it before it goes.
        _kelp.delete_AudioDevice(spectrum)
        _kelp.delete_AudioDevice(tone)

    def test_the_null_back_end_runs_nothing(self):
        out = run_isolated(self, """
            import time
            count = kelp.AudioDevice.GetDeviceCount()
            kelp.AudioDevice.PrintInfo()
            tone, spectrum = kelp.AudioSignalGenerator(), kelp.AudioSpectrum(256)
            tone.Start(); spectrum.Start()
            time.sleep(0.1)
            print(spectrum.GetRMS())
        """, KELP_AUDIO_BACKEND="null")
        self.assertIn("null back end, no device", out)
        self.assertEqual(out.split()[-1], "0.0")

    def test_importing_does_not_open_a_sound_library(self):
        out = run_isolated(self, """
            print(open("/proc/self/maps").read().count("libportaudio"))
            kelp.AudioDevice.GetDeviceCount()
            print(open("/proc/self/maps").read().count("libportaudio"))
        """, KELP_AUDIO_BACKEND="")
        before, after = out.split()[-2:]
        self.assertEqual(before, "0")


if __name__ == "__main__":
    main()

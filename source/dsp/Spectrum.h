#pragma once

#include <memory>
#include <vector>

namespace ov
{

/** What a panel asks of the analyser at one tick. Filled anew before every call. */
struct View
{
    int midSide = 0;            // 0: the mean of the left and right power spectra; 1: mid and side
    int order = 13;             // FFT order, used clamped to 10..15 (1024 to 32768 points)
    float smoothOctaves = 0.0f; // band averaging in octaves around each point; 0 or less: none
    float slope = 0.0f;         // display tilt in dB per octave, pivoting at 1 kHz
    float speedMs = 0.0f;       // time constant of the level smoothing; 0 or less: none
    double sampleRate = 48000.0;
    float minHz = 20.0f;        // frequency of the first display point
    float maxHz = 20000.0f;     // frequency of the last display point
    int window = 0;             // the analysis window: 0 Hann, 1 Blackman-Harris (four terms)
};

/** The analysis windows a View may ask for. */
enum SpectrumWindow
{
    hannWindow = 0,
    blackmanHarrisWindow = 1
};

/** The FFT analysis behind the spectrum and spectrogram panels.

    The owner writes every stereo sample it is fed into the history rings; once per
    editor tick it calls compute, which windows the newest N samples (periodic Hann),
    transforms them and leaves one smoothed level in dB per display point, the
    points spaced logarithmically from the view's lowest to its highest frequency.
    A full-scale sine reads 0 dB at its frequency; silence reads -200 dB plus the
    tilt. Nothing is allocated once the set-up matches the view's order and the
    number of points. Message thread only. */
class Spectrum
{
public:
    static constexpr int ringLength = 32768; // the largest transform fits in the history

    Spectrum();

    /** Appends n stereo samples to the history rings. */
    void append (const float* left, const float* right, int n) noexcept;

    /** Makes the transform match the view's order and the arrays the number of points. */
    void ensure (const View& view, int points);

    /** Analyses the newest samples; dt is the time since the previous call, in seconds.
        Returns whether any level changed; when none can have (nothing new, or silence
        into a frame of silence, the levels settled, the same view) nothing is computed. */
    bool compute (const View& view, int points, float dt);

    std::vector<float> ringLeft, ringRight;
    int writePos = 0;
    int order = 0;
    /** A real forward transform of 2^order samples, planned once per order with
        FFTW; performing it allocates nothing. */
    class RealTransform
    {
    public:
        explicit RealTransform (int log2Size);
        ~RealTransform();
        /** Transforms 2^order samples; returns bins 0 to n/2 as (real, imaginary) pairs. */
        const float* perform (const float* samples) noexcept;
        /** The same for the samples written into input() (aligned, 2^order of them). */
        float* input() noexcept { return in; }
        const float* perform() noexcept;

    private:
        int size;
        float* in;
        float* output;
        void* plan = nullptr;

    public:
        RealTransform (const RealTransform&) = delete;
        RealTransform& operator= (const RealTransform&) = delete;
    };

    std::unique_ptr<RealTransform> fft;
    int windowKind = hannWindow;
    std::vector<float> window;
    double windowSum = 1.0;
    std::vector<float> frameLeft, frameRight;
    std::vector<float> bufA, bufB;
    std::vector<double> powerA, powerB;
    std::vector<double> runningSum; // of a channel's powers, for the means over bands
    std::vector<float> db[2];
    std::vector<float> smooth[2];
    int channels = 1;

private:
    void transform (const std::vector<float>& input, std::vector<double>& power, double scale) noexcept;
    void mapPoints (const View& view, int points);

    /** Where display point k reads the bins: between bins i0 and i0 + 1 at fraction t
        when it is narrower than a bin, else the whole bins first..last (none when
        first > last); and its tilt in dB. Worked out once per view and point count. */
    struct PointMap
    {
        bool interpolate;
        int first, last;
        double t;
        double tilt;
    };
    std::vector<PointMap> pointMap;
    View mappedView;
    int mappedPoints = 0, mappedOrder = 0;
    bool appendedSinceCompute = true, heardSinceCompute = true; // samples, and any not silent, since the last analysis
    bool frameSilent = false;   // the last analysis had nothing but silence to transform
    bool settled = false;       // the last analysis changed no level
    View computedView;          // what the last analysis was for
    int computedPoints = 0;
};

} // namespace ov

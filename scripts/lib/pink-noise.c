/* A JACK client for scripts/check-hosts: pink noise at about -20 dBFS RMS on two
   output ports (independent noise on each, as a stereo test signal is), or silence,
   and a count of the periods it has processed, written to a file every 200 ms, so
   that a meter's CPU can be measured per second of audio the server actually ran
   rather than per second of wall time.

   pink-noise COUNT-FILE [silent] */
#include <jack/jack.h>

#include <signal.h>
#include <stdatomic.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

static jack_port_t* ports[2];
static atomic_ulong periods;
static int silent;
static volatile sig_atomic_t running = 1;
/* One channel's noise: its own generator and filter. */
struct Pink
{
    uint32_t state;
    float b0, b1, b2, b3, b4, b5, b6;
};
static struct Pink channels[2] = { { .state = 1770 }, { .state = 3341 } };

static float white (struct Pink* p)
{
    p->state ^= p->state << 13;
    p->state ^= p->state >> 17;
    p->state ^= p->state << 5;
    return (float) p->state / 2147483648.0f - 1.0f;
}

/* Paul Kellett's refined filter: -3 dB per octave within 0.05 dB above 9 Hz. */
static float pink (struct Pink* p)
{
    const float w = white (p);
    p->b0 = 0.99886f * p->b0 + w * 0.0555179f;
    p->b1 = 0.99332f * p->b1 + w * 0.0750759f;
    p->b2 = 0.96900f * p->b2 + w * 0.1538520f;
    p->b3 = 0.86650f * p->b3 + w * 0.3104856f;
    p->b4 = 0.55000f * p->b4 + w * 0.5329522f;
    p->b5 = -0.7616f * p->b5 - w * 0.0168980f;
    const float out = p->b0 + p->b1 + p->b2 + p->b3 + p->b4 + p->b5 + p->b6 + w * 0.5362f;
    p->b6 = w * 0.115926f;
    return 0.035f * out;
}

static int process (jack_nframes_t n, void* unused)
{
    (void) unused;
    float* left = jack_port_get_buffer (ports[0], n);
    float* right = jack_port_get_buffer (ports[1], n);
    for (jack_nframes_t i = 0; i < n; ++i)
    {
        left[i] = silent ? 0.0f : pink (&channels[0]);
        right[i] = silent ? 0.0f : pink (&channels[1]);
    }
    atomic_fetch_add (&periods, 1);
    return 0;
}

static void stop (int sig)
{
    (void) sig;
    running = 0;
}

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3 || (argc == 3 && strcmp (argv[2], "silent") != 0))
    {
        fprintf (stderr, "usage: pink-noise COUNT-FILE [silent]\n");
        return 2;
    }
    silent = argc == 3;

    jack_client_t* client = jack_client_open ("pink", JackNoStartServer, NULL);
    if (client == NULL)
    {
        fprintf (stderr, "pink-noise: no JACK server\n");
        return 1;
    }
    ports[0] = jack_port_register (client, "out_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    ports[1] = jack_port_register (client, "out_2", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    jack_set_process_callback (client, process, NULL);
    signal (SIGINT, stop);
    signal (SIGTERM, stop);
    if (jack_activate (client) != 0)
        return 1;

    char temporary[4096];
    snprintf (temporary, sizeof temporary, "%s.new", argv[1]);
    while (running)
    {
        FILE* out = fopen (temporary, "w");
        if (out != NULL)
        {
            fprintf (out, "%lu %u\n", (unsigned long) atomic_load (&periods), (unsigned) jack_get_buffer_size (client));
            fclose (out);
            rename (temporary, argv[1]);
        }
        usleep (200000);
    }

    jack_client_close (client);
    return 0;
}

/* SPDX-License-Identifier: MIT */
/* Preloaded into resolutionctl by the tests of check --video on machines without a capture
 * device: every file whose name holds "v4l2-probe" answers the V4L2 queries as a
 * single-planar capture device "probe" (its card name holding a byte that is not UTF-8) with
 * YUYV in 1920x1080, 1280x720 and 640x480 and MJPG in the first two; every other file is
 * left to the real ioctl(). */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <linux/videodev2.h>

static int is_probe(int fd) {
  char link[64], target[4096];
  snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  const ssize_t n = readlink(link, target, sizeof target - 1);
  if (n < 0) return 0;
  target[n] = '\0';
  return strstr(target, "v4l2-probe") != NULL;
}

static const unsigned kSizes[][2] = {{1920, 1080}, {1280, 720}, {640, 480}};

static int refuse(int code) {
  errno = code;
  return -1;
}

int ioctl(int fd, unsigned long request, ...) {
  va_list args;
  va_start(args, request);
  void *argument = va_arg(args, void *);
  va_end(args);
  if (!is_probe(fd)) {
    static int (*real)(int, unsigned long, ...);
    if (real == NULL) real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return real(fd, request, argument);
  }
  if (request == VIDIOC_QUERYCAP) {
    struct v4l2_capability *caps = argument;
    memset(caps, 0, sizeof *caps);
    strcpy((char *)caps->driver, "probe");
    strcpy((char *)caps->card, "Probe \xff camera");
    caps->capabilities = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_DEVICE_CAPS;
    caps->device_caps = V4L2_CAP_VIDEO_CAPTURE;
    return 0;
  }
  if (request == VIDIOC_ENUM_FMT) {
    struct v4l2_fmtdesc *format = argument;
    if (format->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || format->index > 1) return refuse(EINVAL);
    format->pixelformat = format->index == 0 ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
    strcpy((char *)format->description, format->index == 0 ? "YUYV 4:2:2" : "Motion-JPEG");
    return 0;
  }
  if (request == VIDIOC_ENUM_FRAMESIZES) {
    struct v4l2_frmsizeenum *size = argument;
    const unsigned count = size->pixel_format == V4L2_PIX_FMT_YUYV ? 3 : 2;
    if (size->index >= count) return refuse(EINVAL);
    size->type = V4L2_FRMSIZE_TYPE_DISCRETE;
    size->discrete.width = kSizes[size->index][0];
    size->discrete.height = kSizes[size->index][1];
    return 0;
  }
  return refuse(ENOTTY);
}

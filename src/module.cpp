// libtr917.so is tr917_core, linked whole, plus the platform stand-ins; the
// export map keeps DriverEntry and DeviceGetInterface and hides the rest.
// This file only gives the shared library a translation unit of its own.

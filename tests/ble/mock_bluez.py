#!/usr/bin/python3
"""A small stand-in for BlueZ on a private D-Bus, for the BLE transport tests.

Usage: mock_bluez.py BUS_ADDRESS

Owns org.bluez on the bus and exports what a BLE central uses: the object
manager at /, one adapter (hci0) and the devices, GATT services and
characteristics of a scenario. Prints "ready" once it owns the name.

Tests steer it through org.tidewire.MockBlueZ at /mock:
  Load(s json)                   replace the scenario (see `load` below)
  Notify(s address, s uuid, ay)  send a notification from a characteristic
  PowerOff(s address)            the device drops the connection
  Writes(s address, s uuid)      a(ays): every value written and its "type"
  State()                        s: JSON of discovery and connection state
"""
import json
import sys

import dbus
import dbus.exceptions
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

PROPS = "org.freedesktop.DBus.Properties"
OBJECT_MANAGER = "org.freedesktop.DBus.ObjectManager"
ADAPTER = "org.bluez.Adapter1"
DEVICE = "org.bluez.Device1"
SERVICE = "org.bluez.GattService1"
CHAR = "org.bluez.GattCharacteristic1"
CONTROL = "org.tidewire.MockBlueZ"
ADAPTER_PATH = "/org/bluez/hci0"


def bluez_error(kind, message):
    return dbus.exceptions.DBusException(message, name="org.bluez.Error." + kind)


class PropertyObject(dbus.service.Object):
    """A BlueZ object with org.freedesktop.DBus.Properties over `self.props`."""

    def __init__(self, conn, path, iface, props):
        super().__init__(conn, path)
        self.path = path
        self.iface = iface
        self.props = props

    def set(self, **changes):
        self.props.update(changes)
        self.PropertiesChanged(self.iface, dbus.Dictionary(changes, signature="sv"), dbus.Array([], signature="s"))

    @dbus.service.method(PROPS, in_signature="ss", out_signature="v")
    def Get(self, iface, name):
        if iface != self.iface or name not in self.props:
            raise dbus.exceptions.DBusException("No such property " + name,
                                                name="org.freedesktop.DBus.Error.InvalidArgs")
        return self.props[name]

    @dbus.service.method(PROPS, in_signature="s", out_signature="a{sv}")
    def GetAll(self, iface):
        return self.props if iface == self.iface else {}

    @dbus.service.signal(PROPS, signature="sa{sv}as")
    def PropertiesChanged(self, iface, changed, invalidated):
        pass


class Characteristic(PropertyObject):
    def __init__(self, device, path, service_path, spec):
        super().__init__(device.mock.conn, path, CHAR, {
            "UUID": dbus.String(spec["uuid"].lower()),
            "Service": dbus.ObjectPath(service_path),
            "Flags": dbus.Array(spec.get("flags", []), signature="s"),
            "Notifying": dbus.Boolean(False),
            "Value": dbus.Array([], signature="y"),
        })
        self.device = device
        self.writes = []

    @dbus.service.method(CHAR, in_signature="aya{sv}", out_signature="")
    def WriteValue(self, value, options):
        if not self.device.props["Connected"]:
            raise bluez_error("Failed", "Not connected")
        flags = self.props["Flags"]
        if "write" not in flags and "write-without-response" not in flags:
            raise bluez_error("NotPermitted", "Write not permitted")
        self.writes.append((bytes(value), str(options.get("type", ""))))

    @dbus.service.method(CHAR, in_signature="a{sv}", out_signature="ay")
    def ReadValue(self, options):
        return self.props["Value"]

    @dbus.service.method(CHAR, in_signature="", out_signature="")
    def StartNotify(self):
        flags = self.props["Flags"]
        if "notify" not in flags and "indicate" not in flags:
            raise bluez_error("NotSupported", "Operation is not supported")
        self.set(Notifying=dbus.Boolean(True))

    @dbus.service.method(CHAR, in_signature="", out_signature="")
    def StopNotify(self):
        self.set(Notifying=dbus.Boolean(False))


class Device(PropertyObject):
    def __init__(self, mock, path, spec):
        props = {
            "Address": dbus.String(spec["address"].upper()),
            "AddressType": dbus.String("random"),
            "Alias": dbus.String(spec.get("name") or spec["address"].replace(":", "-")),
            "Adapter": dbus.ObjectPath(ADAPTER_PATH),
            "Connected": dbus.Boolean(False),
            "ServicesResolved": dbus.Boolean(False),
            "UUIDs": dbus.Array([s["uuid"].lower() for s in spec.get("services", [])], signature="s"),
        }
        if spec.get("name") is not None:
            props["Name"] = dbus.String(spec["name"])
        if spec.get("rssi") is not None:
            props["RSSI"] = dbus.Int16(spec["rssi"])
        super().__init__(mock.conn, path, DEVICE, props)
        self.mock = mock
        self.spec = spec
        self.gatt = []  # exported services and characteristics
        self.connects = 0
        self.disconnects = 0

    def export_gatt(self):
        if self.gatt:
            return
        handle = 0x10
        for service in self.spec.get("services", []):
            service_path = "%s/service%04x" % (self.path, handle)
            handle += 1
            self.gatt.append(PropertyObject(self.mock.conn, service_path, SERVICE, {
                "UUID": dbus.String(service["uuid"].lower()),
                "Primary": dbus.Boolean(True),
                "Device": dbus.ObjectPath(self.path),
            }))
            for char in service.get("chars", []):
                char_path = "%s/char%04x" % (service_path, handle)
                handle += 2
                self.gatt.append(Characteristic(self, char_path, service_path, char))

    def characteristic(self, uuid):
        for obj in self.gatt:
            if isinstance(obj, Characteristic) and obj.props["UUID"] == uuid.lower():
                return obj
        raise dbus.exceptions.DBusException("no characteristic " + uuid, name=CONTROL + ".Error")

    def drop(self):
        for obj in self.gatt:
            if isinstance(obj, Characteristic) and obj.props["Notifying"]:
                obj.set(Notifying=dbus.Boolean(False))
        if self.props["Connected"]:
            self.set(Connected=dbus.Boolean(False), ServicesResolved=dbus.Boolean(False))

    @dbus.service.method(DEVICE, in_signature="", out_signature="")
    def Connect(self):
        self.connects += 1
        if self.spec.get("connectError"):
            raise bluez_error("Failed", self.spec["connectError"])
        self.export_gatt()
        self.set(Connected=dbus.Boolean(True))
        if self.spec.get("resolve", True):
            GLib.timeout_add(100, self.resolved)

    def resolved(self):
        if self.props["Connected"]:
            self.set(ServicesResolved=dbus.Boolean(True))
        return False

    @dbus.service.method(DEVICE, in_signature="", out_signature="")
    def Disconnect(self):
        self.disconnects += 1
        self.drop()


class Adapter(PropertyObject):
    def __init__(self, mock, powered):
        super().__init__(mock.conn, ADAPTER_PATH, ADAPTER, {
            "Address": dbus.String("00:11:22:33:44:55"),
            "Powered": dbus.Boolean(powered),
            "Discovering": dbus.Boolean(False),
        })
        self.mock = mock
        self.starts = 0
        self.stops = 0
        self.filter = {}

    @dbus.service.method(ADAPTER, in_signature="a{sv}", out_signature="")
    def SetDiscoveryFilter(self, flt):
        self.filter = {str(k): str(v) for k, v in flt.items()}

    @dbus.service.method(ADAPTER, in_signature="", out_signature="")
    def StartDiscovery(self):
        if not self.props["Powered"]:
            raise bluez_error("NotReady", "Resource Not Ready")
        if self.props["Discovering"]:
            raise bluez_error("InProgress", "Operation already in progress")
        self.starts += 1
        self.set(Discovering=dbus.Boolean(True))
        self.mock.discovery_started()

    @dbus.service.method(ADAPTER, in_signature="", out_signature="")
    def StopDiscovery(self):
        if not self.props["Discovering"]:
            raise bluez_error("Failed", "No discovery started")
        self.stops += 1
        self.set(Discovering=dbus.Boolean(False))


class Mock(dbus.service.Object):
    def __init__(self, conn):
        super().__init__(conn, "/mock")
        self.conn = conn
        self.root = Root(self)
        self.adapter = None
        self.devices = {}   # address -> Device, once visible
        self.pending = []   # device specs not yet seen by discovery

    def clear(self):
        for device in self.devices.values():
            for obj in device.gatt:
                obj.remove_from_connection()
            device.remove_from_connection()
        self.devices = {}
        if self.adapter:
            self.adapter.remove_from_connection()
            self.adapter = None

    def objects(self):
        out = {}
        if self.adapter:
            out[self.adapter.path] = {ADAPTER: self.adapter.props}
        for device in self.devices.values():
            out[device.path] = {DEVICE: device.props}
            for obj in device.gatt:
                out[obj.path] = {obj.iface: obj.props}
        return out

    def show(self, spec):
        path = ADAPTER_PATH + "/dev_" + spec["address"].upper().replace(":", "_")
        self.devices[spec["address"].upper()] = Device(self, path, spec)
        return False

    def discovery_started(self):
        for spec in self.pending:
            GLib.timeout_add(int(spec.get("appearAfterMs", 0)), self.show, spec)
        self.pending = []

    def device(self, address):
        if address.upper() not in self.devices:
            raise dbus.exceptions.DBusException("no device " + address, name=CONTROL + ".Error")
        return self.devices[address.upper()]

    # Scenario: {"adapter": bool, "powered": bool, "devices": [{"address", "name",
    # "rssi", "known", "appearAfterMs", "connectError", "resolve",
    # "services": [{"uuid", "chars": [{"uuid", "flags": [...]}]}]}]}.
    # Devices appear when discovery starts (after appearAfterMs), or at once
    # when "known" (as a cached device would).
    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def Load(self, text):
        scenario = json.loads(text)
        self.clear()
        if scenario.get("adapter", True):
            self.adapter = Adapter(self, scenario.get("powered", True))
        self.pending = []
        for spec in scenario.get("devices", []):
            if spec.get("known"):
                self.show(spec)
            else:
                self.pending.append(spec)

    @dbus.service.method(CONTROL, in_signature="ssay", out_signature="")
    def Notify(self, address, uuid, value):
        char = self.device(address).characteristic(uuid)
        if not char.props["Notifying"]:
            raise dbus.exceptions.DBusException("not notifying", name=CONTROL + ".Error")
        char.set(Value=dbus.Array(value, signature="y"))

    @dbus.service.method(CONTROL, in_signature="s", out_signature="")
    def PowerOff(self, address):
        self.device(address).drop()

    @dbus.service.method(CONTROL, in_signature="ss", out_signature="a(ays)")
    def Writes(self, address, uuid):
        char = self.device(address).characteristic(uuid)
        return dbus.Array([(dbus.ByteArray(v), t) for v, t in char.writes], signature="(ays)")

    @dbus.service.method(CONTROL, in_signature="", out_signature="s")
    def State(self):
        adapter = self.adapter
        return json.dumps({
            "discovering": bool(adapter.props["Discovering"]) if adapter else False,
            "discoveryStarts": adapter.starts if adapter else 0,
            "discoveryStops": adapter.stops if adapter else 0,
            "filter": adapter.filter if adapter else {},
            "devices": {a: {"connected": bool(d.props["Connected"]), "connects": d.connects,
                            "disconnects": d.disconnects,
                            "notifying": [str(o.props["UUID"]) for o in d.gatt
                                          if isinstance(o, Characteristic) and o.props["Notifying"]]}
                        for a, d in self.devices.items()},
        })


class Root(dbus.service.Object):
    def __init__(self, mock):
        super().__init__(mock.conn, "/")
        self.mock = mock

    @dbus.service.method(OBJECT_MANAGER, in_signature="", out_signature="a{oa{sa{sv}}}")
    def GetManagedObjects(self):
        return self.mock.objects()


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    conn = dbus.bus.BusConnection(sys.argv[1])
    loop = GLib.MainLoop()
    conn.call_on_disconnection(lambda _conn: loop.quit())
    mock = Mock(conn)
    mock.Load("{}")
    name = dbus.service.BusName("org.bluez", conn)  # owned while referenced
    print("ready", flush=True)
    loop.run()
    del name


if __name__ == "__main__":
    main()

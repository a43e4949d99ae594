# Sourced by the benchmarks that measure nginx beside the engine: writes an nginx configuration
# (one worker unless WORKERS says otherwise, "auto" for one per core; sendfile, no access log,
# every temporary folder inside the run's own) serving ROOT on 127.0.0.1:PORT with the given
# `types` entries, and starts it. Its process id is added
# to the caller's `pids`; the caller waits for the port.
startNginx() { # WORK PORT ROOT TYPES [WORKERS]
  local work=$1 port=$2 root=$3 types=$4 workers=${5:-1}
  cat > "$work/nginx/nginx.conf" <<CONF
worker_processes $workers;
daemon off;
pid $work/nginx/nginx.pid;
error_log $work/nginx/error.log;
events { worker_connections 1024; }
http {
  access_log off;
  sendfile on;
  client_body_temp_path $work/nginx/body;
  proxy_temp_path $work/nginx/proxy;
  fastcgi_temp_path $work/nginx/fastcgi;
  uwsgi_temp_path $work/nginx/uwsgi;
  scgi_temp_path $work/nginx/scgi;
  types { $types }
  server { listen 127.0.0.1:$port; root $root; }
}
CONF
  nginx -p "$work/nginx" -c "$work/nginx/nginx.conf" 2>"$work/nginx/stderr.log" & pids+=($!)
}
